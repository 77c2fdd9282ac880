#include "actions/act_error.h"

#include <fmt/format.h>

namespace voro::actions {

std::string AuditLogError::text() const {
  return kind_ == Kind::Io ? fmt::format("io: {}", detail_) : fmt::format("json: {}", detail_);
}

std::string MailError::text() const { return fmt::format("mail compose failed: {}", detail_); }

std::string ActError::text() const {
  switch (kind_) {
    case Kind::Audit: return fmt::format("audit: {}", detail_);
    case Kind::UnsupportedAction: return fmt::format("unsupported action: {}", detail_);
    case Kind::InvalidParams: return fmt::format("invalid params: {}", detail_);
    case Kind::Exec: return fmt::format("exec: {}", detail_);
    case Kind::Mail: return fmt::format("mail: {}", detail_);
    case Kind::NotConfirmed: return "plan requires confirm but was not confirmed";
  }
  return {};
}

}  // namespace voro::actions
