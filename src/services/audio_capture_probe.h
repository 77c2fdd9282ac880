#pragma once
// Whether recording what other programs play is known to work in this process: set once a system-audio tap has
// started or the system-audio access request's probe succeeded, never cleared; read by the permission status.

#include <atomic>

namespace voro::services {

inline std::atomic<bool>& audio_capture_probe() {
  static std::atomic<bool> confirmed{false};
  return confirmed;
}

}  // namespace voro::services
