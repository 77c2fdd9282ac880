#include "notch/assistant_state.h"

#include <gmock/gmock.h>

#include <limits>

#include "base/app_paths.h"
#include "base/atomic_file.h"
#include "base/log.h"
#include "context/engine_fixture.h"
#include "context/commands.h"
#include "ipc/dispatcher.h"
#include "notch/hotkeys.h"
#include "notch/notch_fixture.h"
#include "notch/tray.h"
#include "support/command_probe.h"
#include "support/manual_spawner.h"
#include "support/temp_dir.h"

namespace voro::notch {
namespace {

using ::testing::ElementsAre;

constexpr std::int64_t kNow = 1'800'000'000'000;  // the manual clock's wall time, in ms
constexpr std::int64_t kMinute = 60'000;

std::optional<std::tm> utc(std::int64_t seconds) {
  const auto time = static_cast<std::time_t>(seconds);
  std::tm out{};
  if (gmtime_r(&time, &out) == nullptr) return std::nullopt;
  return out;
}

std::optional<TrayMeetingReminder> meeting(std::int64_t start, std::int64_t end, std::string title = "Sync") {
  return TrayMeetingReminder{std::move(title), start, end};
}

TEST(TrayCountdown, RoundsUpToMinutesAndFallsBackToTheClockTime) {
  struct Case {
    std::string name;
    std::optional<TrayMeetingReminder> reminder;
    std::int64_t now;
    std::optional<std::string> title;
  };
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  const Case cases[] = {
      {"30 s", meeting(kNow + 30'000, kNow + 60 * kMinute), kNow, "1m · Sync"},
      {"60 min", meeting(kNow + 60 * kMinute, kNow + 90 * kMinute), kNow, "1h · Sync"},
      {"61 min", meeting(kNow + 61 * kMinute, kNow + 90 * kMinute), kNow, "1h 1m · Sync"},
      {"23 h 59 min", meeting(kNow + 1439 * kMinute, kNow + 1500 * kMinute), kNow, "23h 59m · Sync"},
      // 1800000000 s is Fri 2027-01-15 08:00 UTC; 23 h 59 min 30 s later rounds up to a day.
      {"23 h 59 min 30 s", meeting(kNow + 1439 * kMinute + 30'000, kNow + 1500 * kMinute), kNow,
       "Sat 7:59 AM · Sync"},
      {"running", meeting(kNow - kMinute, kNow + kMinute), kNow, "Now · Sync"},
      {"ended", meeting(kNow - 2 * kMinute, kNow - kMinute), kNow, std::nullopt},
      {"end not after start", meeting(kNow + kMinute, kNow + kMinute), kNow, std::nullopt},
      {"none", std::nullopt, kNow, std::nullopt},
      {"40 characters cut for 5m", meeting(kNow + 5 * kMinute, kNow + 60 * kMinute, std::string(40, 'a')), kNow,
       "5m · " + std::string(30, 'a') + "…"},
      {"the whole signed range", meeting(kMax - 1, kMax), kMin, "Sun 7:12 AM · Sync"},
      {"started at the dawn of time", meeting(kMin, kMax), 0, "Now · Sync"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tray_title(c.reminder, c.now, utc), c.title);
  }
  const auto unconvertible = [](std::int64_t) -> std::optional<std::tm> { return std::nullopt; };
  EXPECT_EQ(tray_title(meeting(kNow + 2000 * kMinute, kNow + 2100 * kMinute), kNow, unconvertible), "Next · Sync");
  EXPECT_EQ(tray_tooltip(VoroState::Paused, meeting(kNow - kMinute, kNow + kMinute, " Pipeline   review "), kNow),
            "Voro — Paused\nNext meeting: Pipeline review");
  EXPECT_EQ(tray_tooltip(VoroState::Confirm, meeting(kNow - 2, kNow - 1), kNow), "Voro — Confirm");
}

TEST(TrayCountdown, TitlesAreCleanedAndCutByCharacters) {
  EXPECT_EQ(clean_meeting_title(" \t\u3000 ", 80), "Meeting");
  EXPECT_EQ(clean_meeting_title("a\n\nb  c", 80), "a b c");
  EXPECT_EQ(clean_meeting_title(std::string(10'000, 'x'), 80), std::string(79, 'x') + "…");
  EXPECT_EQ(clean_meeting_title("😀😀😀😀", 3), "😀😀…");
  EXPECT_EQ(clean_meeting_title("abc", 1), "…");
  EXPECT_EQ(clean_meeting_title("abc", 0), "");
}

class AssistantStateTest : public NotchTest {
 public:
  AssistantStateTest() {
    app.states.emplace<NotchAppState>();
    register_assistant_commands(commands);
  }
  platform::fake::FakeTray& tray() { return desktop->fake_tray; }
  std::string call(std::string name, nlohmann::json body = nlohmann::json::object()) {
    std::string text = "unanswered";
    commands.dispatch(ipc::Invocation{std::move(name), std::move(body), ipc::CallingWindow{"notch"},
                                      [&text](ipc::Answer answer) { text = voro::testing::answer_text(answer); }});
    return text;
  }
  voro::testing::ManualSpawner spawner;
  ipc::Dispatcher commands{app, spawner};
};

TEST_F(AssistantStateTest, CyclingWrapsAndEveryChangeIsShownAndSent) {
  EXPECT_EQ(call("cycle_voro_state"), "\"paused\"");  // the tray is not built yet: only the event
  ASSERT_TRUE(build_tray(app));
  EXPECT_EQ(tray().tooltip, "Voro — Paused");
  for (int i = 0; i < 6; ++i) (void)call("cycle_voro_state");
  EXPECT_EQ(call("get_agent_mood"), "\"Watching your back\"");  // seven cycles return
  EXPECT_THAT(take_events(), ElementsAre("voro://state \"paused\"", "voro://state \"listening\"",
                                         "voro://state \"thinking\"", "voro://state \"confirm_act\"",
                                         "voro://state \"error\"", "voro://state \"idle\"",
                                         "voro://state \"capturing\""));
  EXPECT_EQ(tray().tooltip, "Voro — Capturing");
  EXPECT_EQ(tray().declared->icon.rgba.size(), 22U * 22U * 4U);

  tray().failure = "status area gone";
  EXPECT_EQ(call("cycle_voro_state"), "error: \"status area gone\"");
  EXPECT_EQ(current_state(app), VoroState::Paused);  // advanced all the same
  EXPECT_THAT(take_events(), ::testing::IsEmpty());
}

TEST_F(AssistantStateTest, TogglePauseHoldsAndResumesScreenContext) {
  voro::testing::TempDir dir;
  context::testing::FakeDesktop context_desktop;
  auto engine = context::ContextEngine::open(dir.path() / "context.db", context_desktop.setup()).value();
  app.states.manage(std::make_shared<context::ContextHandle>(context::ContextHandle{engine}));
  ASSERT_TRUE(build_tray(app));
  const struct {
    VoroState from;
    VoroState to;
  } rows[] = {{VoroState::Capturing, VoroState::Paused},
              {VoroState::Error, VoroState::Paused},
              {VoroState::Paused, VoroState::Capturing}};
  for (const auto& row : rows) {
    (void)set_voro_state(app, row.from);
    tray().pick("toggle_pause");
    EXPECT_EQ(current_state(app), row.to);
    EXPECT_EQ(engine->user_paused(), row.to == VoroState::Paused);
  }
}

TEST_F(AssistantStateTest, MeetingReminderInputIsCheckedAndCleared) {
  ASSERT_TRUE(build_tray(app));
  const nlohmann::json kept{{"title", "  Renewal  call "}, {"startMs", kNow + 5 * kMinute}, {"endMs", kNow + kMinute * 30}};
  EXPECT_EQ(call("set_tray_meeting_reminder", {{"meeting", kept}}), "null");
  EXPECT_EQ(tray().title, "5m · Renewal call");

  const nlohmann::json rejected[] = {
      {{"title", "x"}, {"startMs", kNow}},
      {{"title", "x"}, {"startMs", "1"}, {"endMs", kNow + kMinute}},
      {{"title", "x"}, {"startMs", 1.5}, {"endMs", kNow + kMinute}},
      {{"title", "x"}, {"startMs", 18446744073709551615ULL}, {"endMs", kNow + kMinute}},
  };
  for (const auto& meeting_json : rejected) {
    EXPECT_THAT(call("set_tray_meeting_reminder", {{"meeting", meeting_json}}),
                ::testing::StartsWith("error: \"invalid args `meeting`"));
  }
  EXPECT_EQ(tray().title, "5m · Renewal call");

  const nlohmann::json cleared[] = {
      {{"meeting", {{"title", "x"}, {"startMs", kNow + kMinute}, {"endMs", kNow + kMinute}}}},
      {{"meeting", {{"title", "x"}, {"startMs", kNow - 2 * kMinute}, {"endMs", kNow - kMinute}}}},
      {{"meeting", nullptr}},
  };
  for (const auto& body : cleared) {
    (void)call("set_tray_meeting_reminder", {{"meeting", kept}});
    EXPECT_EQ(call("set_tray_meeting_reminder", body), "null");
    EXPECT_EQ(tray().title, std::nullopt);
    EXPECT_EQ(tray().tooltip, "Voro — Capturing");
  }
}

TEST_F(AssistantStateTest, ContactsThatDoNotOpenFromTheTrayAreLogged) {
  voro::testing::TempDir data;
  const voro::testing::ScopedEnv data_home("XDG_DATA_HOME", data.path().string());
  log::init();
  app.states.get<NotchEnvironment>()->open_contacts = [](ipc::App&) -> Result<void, std::string> {
    return err(std::string("panel gone"));
  };
  ASSERT_TRUE(build_tray(app));
  tray().pick("open_contacts");
  EXPECT_THAT(read_file(app_support_path("voro.log")).value_or(""),
              ::testing::HasSubstr("voro_desktop_lib::notch: failed to open notch records for contacts error=panel gone"));
}

// A bare window manager or a desktop without a status area shows no tray: the log says where its actions are, and
// says it again only when that changes.
TEST_F(AssistantStateTest, ADesktopWithoutATrayIsLoggedWithWhereItsActionsAre) {
  voro::testing::TempDir data;
  const voro::testing::ScopedEnv data_home("XDG_DATA_HOME", data.path().string());
  log::init();
  ASSERT_TRUE(build_tray(app));
  tray().report_shown(false);
  EXPECT_THAT(read_file(app_support_path("voro.log")).value_or(""),
              ::testing::HasSubstr(std::string("voro_desktop_lib::notch: ") + std::string(kNoTrayLog)));
  tray().report_shown(true);
  EXPECT_THAT(read_file(app_support_path("voro.log")).value_or(""),
              ::testing::HasSubstr("voro_desktop_lib::notch: the tray icon is shown"));
}

// The tray's "Quit Voro" from a window: the loop ends, as the menu entry ends it.
TEST_F(AssistantStateTest, QuitFromAWindowEndsTheProgramAsTheTrayDoes) {
  EXPECT_FALSE(desktop->quit_requested());
  EXPECT_EQ(call("quit_app"), "null");
  EXPECT_TRUE(desktop->quit_requested());
}

TEST_F(AssistantStateTest, TrayMenuHasSevenEntriesInOrder) {
  std::vector<std::string> labels;
  for (const auto& entry : tray_menu()) labels.push_back(entry.label + (entry.accelerator.empty() ? "" : " " + entry.accelerator));
  EXPECT_THAT(labels, ElementsAre("Open Voro", "Open Contacts", "Start Meeting Notes Super+Shift+M", "Pause Capture",
                                  "Next State (Dev)", "", "Quit Voro"));
}

}  // namespace
}  // namespace voro::notch
