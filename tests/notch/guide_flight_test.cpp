// The guide's flight on a fake desktop and a manual clock: its events and their timing, every move of the guide
// window, the failures that end it early, and the calibration commands.
#include <gmock/gmock.h>

#include <map>
#include <thread>

#include "feature_flags/feature_flags.h"
#include "ipc/runtime_spawner.h"
#include "notch/guide.h"
#include "platform/fake/fake_desktop_shell.h"
#include "platform/fake/fake_displays.h"
#include "platform/fake/fake_script_runner.h"
#include "support/contract_case.h"
#include "webapp/window_declarations.h"

namespace voro::notch {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr webapp::WindowDeclaration kGuideDeclaration{
    .label = "buddy", .route = "/buddy", .title = "Guide", .inner_size = {64, 64}};

// Events with the time of the manual clock at which they were sent.
class TimedEvents final : public platform::EventEmitter {
 public:
  struct Sent {
    std::string line;  // "name payload"
    std::chrono::milliseconds at;
  };
  explicit TimedEvents(Clock& clock) : clock_(clock), start_(clock.now()) {}

  Result<void, std::string> emit(std::string_view event, const platform::WebJson& payload) override {
    std::lock_guard lock(mutex_);
    sent_.push_back({std::string(event) + " " + platform::web_json_text(payload),
                     std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - start_)});
    return {};
  }
  Result<void, std::string> emit_to(std::string_view, std::string_view event,
                                    const platform::WebJson& payload) override {
    return emit(event, payload);
  }
  std::vector<Sent> sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& sent : sent()) out.push_back(sent.line);
    return out;
  }

 private:
  Clock& clock_;
  std::chrono::steady_clock::time_point start_;
  mutable std::mutex mutex_;
  std::vector<Sent> sent_;
};

std::string guide_event(const std::string& name) {
  return "voro://guide " + testing::contract_case("events/guide.json", name).at("payload").dump();
}

class GuideFlightTest : public ::testing::Test {
 public:
  GuideFlightTest() {
    services::set_enabled({std::string(services::kBuddyWindowFlag)});
    app.desktop = desktop;
    app.events = events;
    app.states.manage(std::make_shared<GuideEnvironment>(GuideEnvironment{runtime, displays, scripts}));
    register_guide_commands(commands, runtime);
    windows().scale = 2.0;  // H = 64
  }
  ~GuideFlightTest() override { services::set_enabled({}); }

  platform::fake::FakeDesktopWindows& windows() { return desktop->fake_windows; }
  void open_notch() {
    for (const auto& declaration : webapp::window_declarations()) {
      if (declaration.label == "notch") {
        ASSERT_TRUE(windows().create(declaration));
      }
    }
    ASSERT_TRUE(windows().set_position("notch", {1340, 0}));
    ASSERT_TRUE(windows().set_size("notch", {200, 68}));
    windows().calls.clear();
  }
  void open_guide() { ASSERT_TRUE(windows().create(kGuideDeclaration)); }

  // Runs the main thread's tasks, and moves the clock on by a millisecond whenever the runtime waits on it, until
  // `done` holds; false when it still does not after a minute of real time.
  template <class Predicate>
  bool drive(Predicate done) {
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      desktop->run_main_tasks();
      if (runtime.pending_timers() > 0) {
        clock.advance(1ms);
        runtime.check_timers();
      } else {
        std::this_thread::yield();
      }
    }
    return true;
  }
  // Drives the desktop through `span` of manual time, whatever waits: what a flight still does shows by then.
  void drive_for(std::chrono::milliseconds span) {
    for (auto passed = 0ms; passed < span; passed += 1ms) {
      desktop->run_main_tasks();
      std::this_thread::yield();
      clock.advance(1ms);
      runtime.check_timers();
    }
    desktop->run_main_tasks();
  }
  std::vector<std::string> guide_moves() const {
    std::vector<std::string> moves;
    for (const auto& call : desktop->fake_windows.calls) {
      if (call.starts_with("set_position buddy ")) moves.push_back(call.substr(19));
    }
    return moves;
  }
  // The answer of a command, filled from the runtime's thread.
  struct Reply {
    std::mutex mutex;
    std::optional<std::string> text;
    std::chrono::steady_clock::time_point at;
    bool ready() {
      std::lock_guard lock(mutex);
      return text.has_value();
    }
  };
  std::shared_ptr<Reply> send(std::string name, nlohmann::json args) {
    auto reply = std::make_shared<Reply>();
    commands.dispatch(ipc::Invocation{std::move(name), std::move(args), ipc::CallingWindow{"notch"},
                                      [this, reply](ipc::Answer answer) {
                                        std::lock_guard lock(reply->mutex);
                                        reply->at = clock.now();
                                        reply->text = answer ? platform::web_json_text(answer.value())
                                                             : "error: " + platform::web_json_text(answer.error());
                                      }});
    return reply;
  }
  // Drives the calibration grid until it has answered and its flights have sent all 27 events. The clock moves on
  // only once every sleeper has armed its timer (the grid's pause until it answers, and one for each flight between
  // its start and its end), so on a busy machine no pause begins late because the clock ran ahead of the work.
  bool drive_grid(const std::shared_ptr<Reply>& answer) {
    const auto settled = [&] {
      const std::size_t armed = runtime.pending_timers();
      std::size_t flying = 0;
      for (const auto& line : events->lines()) {
        if (line.ends_with(R"("phase":"start"})")) ++flying;
        if (line.ends_with(R"("phase":"end"})")) --flying;
      }
      return armed == (answer->ready() ? 0 : 1) + flying;
    };
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (!answer->ready() || events->sent().size() < 27) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      desktop->run_main_tasks();
      if (settled()) {
        clock.advance(1ms);
        runtime.check_timers();
      } else {
        std::this_thread::yield();
      }
    }
    return true;
  }

  ManualClock clock;
  platform::fake::FakeDisplays displays{{platform::DisplayGeometry{2880, 1800, {0, 0, 1440, 900}}}};
  platform::fake::FakeScriptRunner scripts;  // answers nothing: no snap, the main display is mapped
  std::shared_ptr<platform::fake::FakeDesktopShell> desktop = std::make_shared<platform::fake::FakeDesktopShell>();
  std::shared_ptr<TimedEvents> events = std::make_shared<TimedEvents>(clock);
  ipc::App app;
  net::Runtime runtime{{.io_threads = 1, .blocking_threads = 1, .clock = &clock}};
  ipc::RuntimeSpawner spawner{runtime};
  ipc::Dispatcher commands{app, spawner};
};

TEST_F(GuideFlightTest, FliesFromUnderTheNotchToTheTargetHoldsAndHides) {
  open_notch();
  open_guide();
  fly_to_target(app, protocol::GuideTarget{0.5f, 0.5f, "Send"});
  ASSERT_TRUE(drive([&] { return events->sent().size() == 3; }));

  const auto sent = events->sent();
  EXPECT_EQ(sent[0].line, guide_event("start"));
  EXPECT_EQ(sent[1].line, guide_event("arrived"));
  EXPECT_EQ(sent[2].line, guide_event("end"));
  // 29 pauses of 14 ms after the move onto the anchor, then the 4.5 s hold.
  EXPECT_EQ(sent[1].at - sent[0].at, 406ms);
  EXPECT_EQ(sent[2].at - sent[1].at, 4500ms);

  const auto moves = guide_moves();
  ASSERT_EQ(moves.size(), 30u);
  EXPECT_EQ(moves.front(), "1376,4");
  EXPECT_EQ(moves[1], "1376,4") << "the first eased step repeats the anchor";
  EXPECT_EQ(moves[15], "1376,732") << "halfway through the steps, seven eighths of the way";
  EXPECT_EQ(moves.back(), "1376,836");
  EXPECT_EQ(windows().calls.back(), "hide buddy");
  EXPECT_FALSE(windows().window("buddy")->visible);
}

TEST_F(GuideFlightTest, AMissingGuideWindowEndsTheFlightAfterStart) {
  open_notch();
  fly_to_target(app, protocol::GuideTarget{0.5f, 0.5f, "Send"});
  ASSERT_TRUE(drive([&] { return !events->sent().empty(); }));
  drive_for(5s);
  EXPECT_THAT(events->lines(), ElementsAre(guide_event("start")));
  EXPECT_THAT(windows().calls, IsEmpty());
}

TEST_F(GuideFlightTest, AMissingNotchWindowEndsTheFlightBeforeStart) {
  open_guide();
  fly_to_target(app, protocol::GuideTarget{0.5f, 0.5f, "Send"});
  drive_for(5s);
  EXPECT_THAT(events->lines(), IsEmpty());
  EXPECT_THAT(guide_moves(), IsEmpty());
}

TEST_F(GuideFlightTest, ConfigureSizesAndHidesTheGuideWindowOnlyWithTheFlagOn) {
  open_guide();
  ASSERT_TRUE(configure_guide(app));
  EXPECT_THAT(windows().calls, ElementsAre("set_logical_size buddy 64x64", "hide buddy"));
  windows().calls.clear();
  services::set_enabled({});
  ASSERT_TRUE(configure_guide(app));
  EXPECT_THAT(windows().calls, IsEmpty());
  ipc::App without_guide;
  services::set_enabled({std::string(services::kBuddyWindowFlag)});
  EXPECT_TRUE(configure_guide(without_guide)) << "only a warning when no guide window is declared";
}

TEST_F(GuideFlightTest, CalibrationAnswersAtOnceAndFliesOnlyWithTheFlagOn) {
  open_notch();
  open_guide();
  services::set_enabled({});
  auto off = send("voro_guide_calibrate", {{"x", 0.5}, {"y", 0.5}});
  ASSERT_TRUE(drive([&] { return off->ready(); }));
  EXPECT_EQ(*off->text, "null");
  drive_for(1s);
  EXPECT_THAT(events->lines(), IsEmpty());
  EXPECT_THAT(windows().calls, IsEmpty());

  auto missing = send("voro_guide_calibrate", {{"y", 0.5}});
  ASSERT_TRUE(drive([&] { return missing->ready(); }));
  EXPECT_EQ(*missing->text, "error: " + nlohmann::json(ipc::invalid_args_error(
                                       "x", "voro_guide_calibrate",
                                       ipc::missing_key_error("voro_guide_calibrate", "x")))
                                       .dump());

  services::set_enabled({std::string(services::kBuddyWindowFlag)});
  auto on = send("voro_guide_calibrate", {{"x", 1e30}, {"y", -0.3}});
  ASSERT_TRUE(drive([&] { return on->ready(); }));
  EXPECT_EQ(*on->text, "null");
  ASSERT_TRUE(drive([&] { return events->sent().size() == 3; }));
  EXPECT_EQ(events->lines().front(), R"(voro://guide {"label":"calibration","phase":"start"})");
  EXPECT_EQ(guide_moves().back(), "2816,-64") << "clamped to the top-right corner";
}

TEST_F(GuideFlightTest, TheGridFliesNinePointsInRows900MsApart) {
  open_notch();
  open_guide();
  const auto began = clock.now();
  auto answer = send("voro_guide_calibrate_grid", nlohmann::json::object());
  ASSERT_TRUE(drive_grid(answer));
  EXPECT_EQ(events->sent().size(), 27u);

  std::map<std::string, std::chrono::milliseconds> starts;
  for (const auto& sent : events->sent()) {
    if (sent.line.ends_with(R"("phase":"start"})")) {
      starts[nlohmann::json::parse(sent.line.substr(sent.line.find(' ') + 1)).at("label")] = sent.at;
    }
  }
  // Rows from the top, left to right; flight i starts 900 ms after flight i - 1 and shows its "start" once its
  // geometry is read (flights overlap, so their events may interleave).
  const char* order[] = {"grid 0.05,0.05", "grid 0.50,0.05", "grid 0.95,0.05", "grid 0.05,0.50", "grid 0.50,0.50",
                         "grid 0.95,0.50", "grid 0.05,0.95", "grid 0.50,0.95", "grid 0.95,0.95"};
  ASSERT_EQ(starts.size(), 9u);
  for (std::size_t i = 0; i < 9; ++i) {
    ASSERT_TRUE(starts.contains(order[i])) << order[i];
    EXPECT_GE(starts[order[i]], 900ms * i) << order[i];
  }
  EXPECT_EQ(*answer->text, "null");
  // After the pause that follows the ninth flight, and not a pause later.
  EXPECT_GE(answer->at - began, 8100ms);
  EXPECT_LT(answer->at - began, 9000ms);
}

}  // namespace
}  // namespace voro::notch
