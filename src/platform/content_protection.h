#pragma once
// Keeping the application's windows out of screenshots, screen recordings and screen shares.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace voro::platform {

class ContentProtection {
 public:
  virtual ~ContentProtection() = default;
  // The labels of every web-view window the application has open now.
  virtual std::vector<std::string> window_labels() = 0;
  // Protects the window (true) or lets captures see it (false); the error text is the shell's.
  virtual Result<void, std::string> set_content_protected(std::string_view label, bool protect) = 0;
};

}  // namespace voro::platform
