#include "actions/act_error.h"

#include <gtest/gtest.h>

namespace voro::actions {
namespace {

TEST(ActError, ShowsItsTextWithTheInnerErrorsPassedUpUnchanged) {
  const std::pair<ActError, std::string> cases[] = {
      {AuditLogError::io("permission denied"), "audit: io: permission denied"},
      {AuditLogError::json("invalid UTF-8"), "audit: json: invalid UTF-8"},
      {ActError::unsupported_action("fly"), "unsupported action: fly"},
      {ActError::invalid_params("missing text"), "invalid params: missing text"},
      {ActError::exec("clipboard: no display"), "exec: clipboard: no display"},
      {MailError("no account"), "mail: mail compose failed: no account"},
      {ActError::not_confirmed(), "plan requires confirm but was not confirmed"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.text(), text);
  EXPECT_EQ(ActError(AuditLogError::io("x")).kind(), ActError::Kind::Audit);
  EXPECT_EQ(ActError(MailError("x")).kind(), ActError::Kind::Mail);
}

}  // namespace
}  // namespace voro::actions
