#pragma once
// A dictation desk on fakes: Slack in front with its message composer focused, accessibility granted, a clock
// moved by hand, and probes that run at once unless a test holds them.

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "dictation/session.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_focused_element.h"
#include "platform/fake/fake_desktop_actions.h"
#include "platform/fake/fake_pasteboard.h"
#include "platform/fake/fake_workspace.h"

namespace voro::testing {}  // namespace voro::testing

namespace voro::dictation::testing {

// `testing::` written inside voro::dictation finds this namespace first: let it reach the shared helpers too.
using namespace ::voro::testing;

using Press = platform::fake::FakeKeyStrokes::Press;
inline const Press kCtrlV{U'v', {.control = true}};
inline const platform::KeyFailure kKeyDownFailed{platform::KeyFailure::Kind::kFailed, "could not create key-down event"};

inline const platform::RunningApplication kSlack{42, "com.tinyspeck.slackmacgap", "Slack"};
inline const platform::RunningApplication kMail{43, "com.apple.mail", "Mail"};

inline platform::FocusFields slack_field(std::string identifier = "composer") {
  return platform::FocusFields{.bundle_id = kSlack.bundle_id,
                               .app_name = kSlack.name,
                               .window_title = "general",
                               .role = "AXTextArea",
                               .identifier = std::move(identifier),
                               .value_settable = true,
                               .insertion_offset = 0};
}

class DictationDesk : public ::testing::Test {
 protected:
  DictationDesk() {
    accessibility.set_trusted(true);
    workspace.add_application(kSlack);
    workspace.add_application(kMail);
    show(kSlack, slack_field());
  }

  void show(const platform::RunningApplication& application, std::optional<platform::FocusFields> field) {
    workspace.set_frontmost(application);
    focused.set(std::move(field));
  }
  std::string begin() { return session.current_or_capture_target(ports).session_id; }
  // Runs the probes a test held back.
  void release_probes() {
    auto work = std::move(held);
    held.clear();
    for (auto& probe : work) probe();
  }

  platform::fake::FakeAccessibility accessibility;
  platform::fake::FakeWorkspace workspace;
  platform::fake::FakeFocusedElement focused;
  platform::fake::FakePasteboard pasteboard;
  platform::fake::FakeKeyStrokes keys;
  ManualClock clock;
  FocusProbe focus{workspace, focused, [] { return true; }};
  bool hold_probes = false;
  bool thread_refused = false;
  std::vector<std::function<void()>> held;
  DictationPorts ports{accessibility, focus, actions::InputPorts{pasteboard, keys, clock},
                       [this](std::function<void()> work) {
                         if (thread_refused) return false;
                         if (hold_probes) {
                           held.push_back(std::move(work));
                         } else {
                           work();
                         }
                         return true;
                       }};
  DictationSession session;
};

}  // namespace voro::dictation::testing
