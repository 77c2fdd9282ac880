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
  const int state = atspi_init();
  if (state > 1) return false;  // 1: set up earlier
  if (state == 0) {
    // libatspi hooks its bus connection to the default main context, which the GTK main thread runs. Callers call
    // from other threads, and the main loop could then read a reply meant for a caller, who waited for its
    // time-out and took the call for failed. A context of its own, never run, leaves every read to the caller.
    static GMainContext* const own_context = g_main_context_new();
    atspi_set_main_context(own_context);
  }
  atspi_set_timeout(kCallTimeoutMs, kCallTimeoutMs);
  return true;
}

}  // namespace voro::platform::linux_adapter
