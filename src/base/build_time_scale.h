#pragma once
// How much longer this build may wait on the desktop than the program's limits say. A sanitizer build runs the
// program several times slower, and a limit set for a normal build (a field's first read, a helper's start) would
// end work that is only slow; its configure step gives it a scale of its own. Every other build has 1, so there
// each limit is exactly as written.

#include <chrono>

namespace voro {

int build_time_scale();

template <class Rep, class Period>
std::chrono::duration<Rep, Period> stretched_for_build(std::chrono::duration<Rep, Period> limit) {
  return limit * build_time_scale();
}

}  // namespace voro
