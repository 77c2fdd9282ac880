#include "platform/linux/linux_content_protection.h"

#include "base/log.h"

namespace voro::platform::linux_adapter {

Result<void, std::string> LinuxContentProtection::set_content_protected(std::string_view label, bool protect) {
  log::debug("voro_desktop_lib::app_prefs", "window content protection is not available on Linux",
             {{"label", label}, {"protect", protect}});
  return {};
}

}  // namespace voro::platform::linux_adapter
