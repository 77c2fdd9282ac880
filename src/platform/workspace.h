#pragma once
// The running applications as dictation sees them: which one is in front, bringing one back to the front, and its
// icon. Every call asks the desktop afresh; implementations must be safe to call from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace voro::platform {

struct RunningApplication {
  std::int32_t pid = 0;
  std::string bundle_id;  // empty when the desktop names none
  std::string name;       // empty when the desktop names none
  // What the program's desktop entry files it under ("TerminalEmulator", ...); empty when none was found.
  std::vector<std::string> categories{};
};

// An application's icon drawn at 32 x 32 pixels.
struct AppIcon {
  enum class Kind : std::uint8_t {
    NotFound,     // the application's files could not be found; worth asking again later
    NotRendered,  // found, but drawing it yielded nothing
    Png,
  };
  Kind kind = Kind::NotFound;
  std::string png;  // the PNG file's bytes, for Png
};

class Workspace {
 public:
  virtual ~Workspace() = default;
  virtual std::optional<RunningApplication> frontmost_application() = 0;
  // Asks the first running application with this identifier to come to the front. False when none runs or it
  // did not accept.
  virtual bool activate(const std::string& bundle_id) = 0;
  // Only called on the main thread.
  virtual AppIcon icon(const RunningApplication& application) = 0;
};

// The workspace of a process that sees no other application.
class NoWorkspace final : public Workspace {
 public:
  std::optional<RunningApplication> frontmost_application() override { return std::nullopt; }
  bool activate(const std::string&) override { return false; }
  AppIcon icon(const RunningApplication&) override { return {}; }
};

}  // namespace voro::platform
