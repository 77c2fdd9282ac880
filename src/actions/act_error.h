#pragma once
// The errors of the local actions (paste, typing, shortcuts, mail compose, the executor and its audit log). Their
// display text is shown to the user as it stands; an audit-log or mail-composer failure passes up unchanged
// inside an ActError.
//
//   Result<void, ActError> pasted = err(ActError::exec("clipboard: no display"));   // "exec: clipboard: no display"
//   ActError from_audit = AuditLogError::io("permission denied");                   // "audit: io: permission denied"

#include <cstdint>
#include <string>
#include <utility>

namespace voro::actions {

class AuditLogError {
 public:
  enum class Kind : std::uint8_t { Io, Json };
  AuditLogError() = default;  // only what a successful Result<void, AuditLogError> holds
  static AuditLogError io(std::string detail) { return {Kind::Io, std::move(detail)}; }
  static AuditLogError json(std::string detail) { return {Kind::Json, std::move(detail)}; }
  Kind kind() const { return kind_; }
  std::string text() const;

 private:
  AuditLogError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
  Kind kind_ = Kind::Io;
  std::string detail_;
};

// A failure of the mail composer.
class MailError {
 public:
  explicit MailError(std::string detail) : detail_(std::move(detail)) {}
  std::string text() const;

 private:
  std::string detail_;
};

class ActError {
 public:
  enum class Kind : std::uint8_t { Audit, UnsupportedAction, InvalidParams, Exec, Mail, NotConfirmed };

  ActError() = default;  // only what a successful Result<void, ActError> holds
  ActError(const AuditLogError& error) : ActError(Kind::Audit, error.text()) {}  // NOLINT: passes up as it is
  ActError(const MailError& error) : ActError(Kind::Mail, error.text()) {}       // NOLINT: passes up as it is
  static ActError unsupported_action(std::string what) { return {Kind::UnsupportedAction, std::move(what)}; }
  static ActError invalid_params(std::string why) { return {Kind::InvalidParams, std::move(why)}; }
  static ActError exec(std::string why) { return {Kind::Exec, std::move(why)}; }
  static ActError not_confirmed() { return {Kind::NotConfirmed, {}}; }

  Kind kind() const { return kind_; }
  std::string text() const;

 private:
  ActError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
  Kind kind_ = Kind::Exec;
  std::string detail_;  // for Audit and Mail, the inner error's own text
};

}  // namespace voro::actions
