#pragma once
// The application's web-view windows as the services see them: whether a window with a given label exists, and
// asking it to hide or to close. The desktop shell implements it; a process without windows has none.

#include <string>
#include <string_view>

#include "base/result.h"

namespace voro::platform {

class AppWindows {
 public:
  virtual ~AppWindows() = default;
  virtual bool has_window(std::string_view label) = 0;
  // The error texts are the shell's.
  virtual Result<void, std::string> hide(std::string_view label) = 0;
  virtual Result<void, std::string> close(std::string_view label) = 0;
};

// The windows of a process that has none.
class NoAppWindows final : public AppWindows {
 public:
  bool has_window(std::string_view) override { return false; }
  Result<void, std::string> hide(std::string_view) override { return {}; }
  Result<void, std::string> close(std::string_view) override { return {}; }
};

}  // namespace voro::platform
