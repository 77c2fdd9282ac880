#pragma once
// Applications the desktop reports as launched or brought to the front, named by bundle id. Call detection wakes
// early when one of them is a conferencing program.

#include <cstdint>
#include <functional>
#include <string>

#include "base/result.h"

namespace voro::platform {

struct AppNotice {
  enum class Kind : std::uint8_t { Launched, Activated };
  Kind kind = Kind::Activated;
  std::string bundle_id;
};

class AppActivityWatcher {
 public:
  virtual ~AppActivityWatcher() = default;
  // Reports every notice to `on_notice`, from a thread of the watcher, until the watcher is destroyed. Called
  // once; fails with a one-line text when the desktop cannot be watched.
  virtual Result<void, std::string> start(std::function<void(const AppNotice&)> on_notice) = 0;
};

}  // namespace voro::platform
