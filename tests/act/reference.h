#pragma once
// The moment the act tests read requests at: Thursday 2026-03-05, 11:00 at UTC-05:00.

#include <chrono>

#include "scheduling/reference_time.h"

namespace voro::testing {}  // namespace voro::testing

namespace voro::act::testing {

// `testing::` written inside voro::act finds this namespace first: let it reach the shared helpers too.
using namespace ::voro::testing;

inline scheduling::ReferenceTime thursday_morning() {
  using namespace std::chrono_literals;
  return {std::chrono::sys_days{std::chrono::year{2026} / 3 / 5} + 16h, -300};
}

}  // namespace voro::act::testing
