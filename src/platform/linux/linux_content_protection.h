#pragma once
// Linux has no way for a window to keep itself out of screen captures: the request is logged and otherwise
// ignored, so the preference is kept and applies wherever the platform supports it.

#include <string>
#include <vector>

#include "platform/content_protection.h"

namespace voro::platform::linux_adapter {

class LinuxContentProtection final : public ContentProtection {
 public:
  // The labels of the application's windows (all of them exist from start-up).
  explicit LinuxContentProtection(std::vector<std::string> labels) : labels_(std::move(labels)) {}

  std::vector<std::string> window_labels() override { return labels_; }
  Result<void, std::string> set_content_protected(std::string_view label, bool protect) override;

 private:
  std::vector<std::string> labels_;
};

}  // namespace voro::platform::linux_adapter
