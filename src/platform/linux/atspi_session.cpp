#include "platform/linux/atspi_session.h"

#include <atspi/atspi.h>

namespace voro::platform::linux_adapter {
namespace {

constexpr int kCallTimeoutMs = 2000;

}  // namespace

std::mutex& atspi_mutex() {
  static std::mutex mutex;
  return mutex;
}

bool atspi_ready() {
  if (atspi_init() > 1) return false;  // 1: set up earlier
  atspi_set_timeout(kCallTimeoutMs, kCallTimeoutMs);
  return true;
}

}  // namespace voro::platform::linux_adapter
