#pragma once
// Preparing an e-mail for the user to send: the message is only opened in the user's mail program, never sent.

#include <string>

#include "actions/act_error.h"
#include "actions/action_ports.h"
#include "base/result.h"

namespace voro::actions {

struct MailComposeParams {
  std::string to;
  std::string subject;
  std::string body;
};

class MailComposer {
 public:
  virtual ~MailComposer() = default;
  virtual Result<std::string, MailError> prepare_compose(const MailComposeParams& params) = 0;
};

// Opens a mailto: link (recipient, subject and body percent-encoded) with the user's default mail program.
class MailtoComposer final : public MailComposer {
 public:
  explicit MailtoComposer(OpenUrl open_url) : open_url_(std::move(open_url)) {}
  Result<std::string, MailError> prepare_compose(const MailComposeParams& params) override;

 private:
  OpenUrl open_url_;  // empty without a desktop session
};

// "mailto:{to}?subject={subject}&body={body}", each value percent-encoded, so that line feeds, "&", "?" and "#"
// in a field stay inside it.
std::string mailto_url(const MailComposeParams& params);

}  // namespace voro::actions
