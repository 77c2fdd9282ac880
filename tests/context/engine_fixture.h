#pragma once
// An engine on fake desktop ports and a hand-moved clock.

#include <memory>

#include "base/clock.h"
#include "context/engine.h"
#include "context/fake/fake_extractors.h"
#include "platform/fake/fake_window_list.h"

namespace voro::testing {}  // namespace voro::testing

namespace voro::context::testing {

// `testing::` written inside voro::context finds this namespace first: let it reach the shared helpers too.
using namespace ::voro::testing;

struct FakeDesktop {
  ManualClock clock;
  platform::fake::FakeWindowList windows;
  std::shared_ptr<fake::FakeExtractor> a11y = std::make_shared<fake::FakeExtractor>();
  std::shared_ptr<fake::FakeExtractor> ocr = std::make_shared<fake::FakeExtractor>();

  EngineSetup setup() {
    return EngineSetup{std::make_shared<platform::WindowListForegroundMonitor>(windows), a11y, ocr,
                       std::make_shared<EngineDiagnostics>(clock), &clock};
  }
};

}  // namespace voro::context::testing
