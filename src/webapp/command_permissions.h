#pragma once
// Which IPC messages the shell lets through. A message is accepted only from a top-level page of the
// application's own origin: nothing a remote page or an embedded frame sends reaches native code. From there, a
// plug-in command ("plugin:<plug-in>|<command>") runs only when the access list grants it to the calling window;
// every other name is a program command and goes to the dispatcher from any window of ours, whatever its label.

#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "webapp/generated_tables.h"

namespace voro::webapp {

// The scheme the shell serves the embedded assets under, and the origin of every page it serves.
inline constexpr std::string_view kAppScheme = "voro-app";
inline constexpr std::string_view kAppOrigin = "voro-app://localhost";

struct IpcCaller {
  std::string_view origin;  // the serialized origin of the calling page, "scheme://host[:port]"
  bool main_frame = false;  // sent by the window's top-level page rather than a frame inside it
  std::string_view window_label;
};

class CommandPermissions {
 public:
  // `grants` must be sorted by command with each command once (std::invalid_argument otherwise); both spans must
  // outlive the permissions.
  CommandPermissions(std::span<const generated::CommandGrant> grants, std::span<const std::string_view> opener_scope);

  // The access list built into the program.
  static CommandPermissions embedded();

  // Accepts or rejects one IPC message before anything runs it. The rejection text is
  // "Command <command> not allowed by ACL".
  Result<void, std::string> check(const IpcCaller& caller, std::string_view command) const;

  // Whether the URL opener may open `url`: it matches one of the scope's patterns, where "*" stands for any rest.
  // The scheme matches in any case, as URL schemes do.
  bool opener_allows(std::string_view url) const;

  std::span<const generated::CommandGrant> grants() const { return grants_; }

 private:
  std::span<const generated::CommandGrant> grants_;
  std::span<const std::string_view> opener_scope_;
};

}  // namespace voro::webapp
