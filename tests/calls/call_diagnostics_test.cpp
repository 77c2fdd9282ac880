#include "calls/call_diagnostics.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "calls/diagnostic_scripts.h"
#include "platform/fake/fake_call_evidence.h"
#include "protocol/json/record.h"

namespace voro::calls {
namespace {

using platform::ProcessMicInput;
using platform::ScriptFailure;
using platform::ScriptOutput;
using Answer = Result<ScriptOutput, ScriptFailure>;

// Answers each script by its text; a script it was not given cannot start, as on a desktop without the scripting
// host. Time-outs come back at once: the limit is the runner's to keep.
class ScriptsByText final : public platform::ScriptRunner {
 public:
  std::map<std::string, Answer> answers;
  std::vector<std::string> ran;

  void answer(std::string script, Answer given) { answers.insert_or_assign(std::move(script), std::move(given)); }

  Answer run(std::string_view program, const std::vector<std::string>& args, std::chrono::milliseconds limit) override {
    EXPECT_EQ(program, "osascript");
    EXPECT_EQ(limit, kDiagnosticScriptLimit);
    EXPECT_EQ(args.size(), 2U);
    EXPECT_EQ(args.at(0), "-e");
    ran.push_back(args.at(1));
    const auto found = answers.find(args.at(1));
    if (found == answers.end()) return err(ScriptFailure{ScriptFailure::Kind::NotStarted, "unsupported"});
    return found->second;
  }
};

Answer output(std::string text) { return ScriptOutput{0, std::move(text), {}}; }
Answer exited(int status, std::string standard_error) { return ScriptOutput{status, {}, std::move(standard_error)}; }
Answer timed_out() { return err(ScriptFailure{ScriptFailure::Kind::TimedOut, {}}); }

constexpr const char* kChrome = "/Applications/Google Chrome.app/Contents/MacOS/Google Chrome";
constexpr const char* kEdge = "/Applications/Microsoft Edge.app/Contents/MacOS/Microsoft Edge";
constexpr const char* kZoomTab = "https://zoom.us/wc/1234567890/join";

struct Row {
  const char* name;
  std::function<void(platform::fake::FakeCallEvidence&, ScriptsByText&)> given;
  nlohmann::json expected;  // the fields the row decides
};

class CallDiagnosticsTest : public ::testing::Test {
 protected:
  nlohmann::json diagnose() {
    return nlohmann::json::parse(protocol::json::to_raw(diagnose_call_detection(calls, owner, evidence, scripts)).text);
  }

  SharedCallState calls;
  MicOwnerFlag owner;
  platform::fake::FakeCallEvidence evidence;
  ScriptsByText scripts;
};

TEST_F(CallDiagnosticsTest, EachProbeReportsWhatItsScriptsAndEvidenceSay) {
  const std::vector<Row> rows{
      {"no browser running",
       [](auto&, auto&) {},
       {{"meet_chrome_automation", {{"kind", "ok"}, {"matched", false}}},
        {"meet_title_scan", {{"kind", "ok"}, {"matched", false}}},
        {"chrome_running", false}}},
      {"a refused browser, then a failing one",
       [](auto& e, auto& s) {
         e.running_command_lines = {kChrome, kEdge};
         s.answer(meet_tab_urls_script("Google Chrome"), exited(1, "execution error: Not authorized (-1743)"));
         s.answer(meet_tab_urls_script("Microsoft Edge"), exited(1, "execution error: Edge got an error (-600)"));
       },
       {{"meet_chrome_automation", {{"kind", "permission_denied"}}}, {"chrome_running", true}}},
      {"a failing browser, then a refused one",
       [](auto& e, auto& s) {
         e.running_command_lines = {kChrome, kEdge};
         s.answer(meet_tab_urls_script("Google Chrome"), exited(1, "execution error: Chrome got an error (-600)"));
         s.answer(meet_tab_urls_script("Microsoft Edge"), exited(1, "execution error: Not authorized (-1743)"));
       },
       {{"meet_chrome_automation", {{"kind", "permission_denied"}}}}},
      {"two failing browsers give the later text",
       [](auto& e, auto& s) {
         e.running_command_lines = {kChrome, kEdge};
         s.answer(meet_tab_urls_script("Google Chrome"), exited(1, "  first failure\n"));
         s.answer(meet_tab_urls_script("Microsoft Edge"), exited(2, ""));
         s.answer(meet_window_titles_script("Google Chrome"), output("ERROR:-600: Application isn't running."));
         s.answer(meet_window_titles_script("Microsoft Edge"), output("ERROR:-1712: timed out waiting"));
       },
       {{"meet_chrome_automation", {{"kind", "error"}, {"message", "osascript exited 2"}}},
        {"meet_title_scan", {{"kind", "error"}, {"message", "-1712: timed out waiting"}}}}},
      {"a match after failures ends the probe",
       [](auto& e, auto& s) {
         e.running_command_lines = {kChrome, kEdge};
         s.answer(meet_tab_urls_script("Google Chrome"), exited(1, "execution error: Not authorized (-1743)"));
         s.answer(meet_tab_urls_script("Microsoft Edge"), output("https://meet.google.com/landing\r\nhttps://meet.google.com/abc-defg-hij\r\n"));
         s.answer(meet_window_titles_script("Google Chrome"), output("ERROR:-25211:assistive access"));
         s.answer(meet_window_titles_script("Microsoft Edge"), output("Meet - abc-defg-hij\n"));
       },
       {{"meet_chrome_automation", {{"kind", "ok"}, {"matched", true}}},
        {"meet_title_scan", {{"kind", "ok"}, {"matched", true}}}}},
      {"no Zoom window and a count refused by accessibility -25211",
       [](auto&, auto& s) {
         s.answer(zoom_process_count_script(), output("ERROR:-25211:System Events got an error: not allowed"));
       },
       {{"zoom_window_scan", {{"kind", "error"}, {"message", "-25211:System Events got an error: not allowed"}}},
        {"zoom_observed_window_titles", nlohmann::json::array()}}},
      {"no Zoom window and a count refused -1719",
       [](auto&, auto& s) { s.answer(zoom_process_count_script(), output("ERROR:-1719:not allowed assistive")); },
       {{"zoom_window_scan", {{"kind", "permission_denied"}}}}},
      {"a count that is not a number, and a bare ERROR: of six bytes",
       [](auto&, auto& s) {
         s.answer(zoom_process_count_script(), output("many\n"));
         s.answer(app_window_list_script("FaceTime"), output("ERROR:"));
       },
       {{"zoom_window_scan", {{"kind", "ok"}, {"matched", false}}},
        {"facetime_window_scan", {{"kind", "error"}, {"message", ""}}}}},
      {"Zoom windows, one of them a meeting",
       [](auto&, auto& s) { s.answer(zoom_window_titles_script(), output("Zoom Workplace\r\n\r\n  Zoom Meeting \r\n")); },
       {{"zoom_window_scan", {{"kind", "ok"}, {"matched", true}}},
        {"zoom_observed_window_titles", {"Zoom Workplace", "Zoom Meeting"}},
        {"zoom_cpthost_running", true}}},
      {"FaceTime showing only its own window, Phone on a call",
       [](auto&, auto& s) {
         s.answer(app_window_list_script("FaceTime"), output("FaceTime\n"));
         s.answer(app_window_list_script("Phone"), output("Keypad\n+1 555 0100\n"));
       },
       {{"facetime_window_scan", {{"kind", "ok"}, {"matched", false}}},
        {"facetime_observed_title", nullptr},
        {"phone_window_scan", {{"kind", "ok"}, {"matched", true}}},
        {"phone_observed_title", "+1 555 0100"}}},
      {"a missing target application is an empty answer",
       [](auto&, auto& s) { s.answer(app_window_list_script("Phone"), exited(1, "Can't get application \"Phone\"")); },
       {{"phone_window_scan", {{"kind", "ok"}, {"matched", false}}}}},
      {"only Zoom's media sockets",
       [](auto& e, auto&) { e.zoom_udp = true; },
       {{"zoom_cpthost_running", true}, {"zoom_subprocess_active", false}, {"zoom_udp_media_active", true}}},
      {"a Zoom helper process",
       [](auto& e, auto&) { e.running_command_lines = {"/Applications/zoom.us.app/Contents/Frameworks/CptHost.app"}; },
       {{"zoom_cpthost_running", true}, {"zoom_subprocess_active", true}}},
      {"a joined Zoom tab found only by URL while the microphone is idle",
       [](auto& e, auto& s) {
         e.running_command_lines = {kChrome};
         e.device_running = false;
         s.answer(browser_tab_lines_script("Google Chrome", "zoom.us"), output(std::string(kZoomTab) + "\tZoom Workplace"));
       },
       {{"zoom_cpthost_running", false}}},
      {"the same tab while the microphone runs: the URL-only step",
       [](auto& e, auto& s) {
         e.running_command_lines = {kChrome};
         e.device_running = true;
         s.answer(browser_tab_lines_script("Google Chrome", "zoom.us"), output(std::string(kZoomTab) + "\tZoom Workplace"));
       },
       {{"zoom_cpthost_running", true}}},
      {"a Teams meeting tab",
       [](auto& e, auto& s) {
         e.running_command_lines = {kEdge};
         s.answer(browser_tab_lines_script("Microsoft Edge", "teams.live.com"), output("https://teams.live.com/meet/9876\tWeekly sync\n"));
       },
       {{"teams_audio_running", true}}},
      {"a Teams meeting window",
       [](auto&, auto& s) {
         s.answer(teams_window_list_script("Microsoft Teams"), output("Chat | Microsoft Teams\nMeeting with Ana | Microsoft Teams"));
       },
       {{"teams_audio_running", true}}},
      {"every script times out",
       [](auto& e, auto& s) {
         e.running_command_lines = {kChrome};
         for (const auto& script :
              {zoom_window_titles_script(), zoom_process_count_script(), app_window_list_script("FaceTime"),
               app_window_list_script("Phone"), meet_tab_urls_script("Google Chrome"),
               meet_window_titles_script("Google Chrome")}) {
           s.answer(script, timed_out());
         }
       },
       {{"zoom_window_scan", {{"kind", "error"}, {"message", "Zoom window scan timed out"}}},
        {"zoom_observed_window_titles", nlohmann::json::array()},
        {"facetime_window_scan", {{"kind", "error"}, {"message", "FaceTime window scan timed out"}}},
        {"phone_window_scan", {{"kind", "error"}, {"message", "Phone window scan timed out"}}},
        {"meet_chrome_automation", {{"kind", "error"}, {"message", "Google Chrome automation timed out"}}},
        {"meet_title_scan", {{"kind", "error"}, {"message", "Google Chrome title scan timed out"}}}}},
      {"the microphone attributed to FaceTime and a dictation tool recording",
       [](auto& e, auto&) {
         e.device_running = true;
         e.clients = {{"com.apple.facetime", 40, true, true},
                      {"com.apple.TelephonyUtilities", 41, false, false},
                      {"com.whisper.dictate", 42, true, false}};
       },
       {{"facetime_mic_attributed", true}, {"phone_mic_attributed", false}, {"mic_input_active", true},
        {"dictation_app_active", true}}},
  };
  for (const auto& row : rows) {
    evidence = {};
    scripts = {};
    row.given(evidence, scripts);
    const auto record = diagnose();
    for (const auto& [key, value] : row.expected.items()) EXPECT_EQ(record.at(key), value) << row.name << ": " << key;
  }
}

TEST_F(CallDiagnosticsTest, TheMicOwnerAndTheRunningCallAreReadAsTheyStand) {
  for (const auto& [flag, text] : std::vector<std::pair<std::uint8_t, std::string>>{
           {0, "none"}, {1, "assistant"}, {2, "call"}, {5, "none"}}) {
    owner.value = flag;
    EXPECT_EQ(diagnose().at("mic_owner"), text) << int(flag);
  }
  const auto idle = diagnose();
  EXPECT_EQ(idle.at("current_platform"), nullptr);
  EXPECT_EQ(idle.at("simulated"), false);
  calls.state.platform = CallPlatform::Demo;
  calls.state.simulated = true;
  const auto demo = diagnose();
  EXPECT_EQ(demo.at("current_platform"), "demo");
  EXPECT_EQ(demo.at("simulated"), true);
}

TEST_F(CallDiagnosticsTest, ZoomWorkplaceTabIsNoBrowserCallButPassesTheUrlOnlyStep) {
  evidence.running_command_lines = {kChrome};
  scripts.answer(browser_tab_lines_script("Google Chrome", "zoom.us"), output(std::string(kZoomTab) + "\tZoom Workplace\n"));
  EXPECT_EQ(detect_zoom_browser_call(evidence, scripts), std::nullopt);
  scripts.answer(browser_tab_lines_script("Google Chrome", "zoom.us"), output("https://zoom.us/signin\tSign in\n" + std::string(kZoomTab) + "\t\n"));
  EXPECT_EQ(detect_zoom_browser_call(evidence, scripts), (ZoomBrowserCall{kZoomTab, std::nullopt}));
  evidence.running_command_lines.clear();
  EXPECT_EQ(chromium_tab_lines(evidence, scripts, "Google Chrome"), std::nullopt) << "no script for a browser not running";
}

TEST(ScriptOutputReading, RefusalsErrorsAndResults) {
  using Kind = ScriptReading::Kind;
  const std::tuple<std::string_view, bool, Kind, std::string_view> cases[] = {
      {"ERROR:-1719:not allowed", true, Kind::PermissionDenied, ""},
      {"System Events: not authorized", false, Kind::PermissionDenied, ""},
      {"ERROR:-25211:assistive", true, Kind::PermissionDenied, ""},
      {"ERROR:-25211:assistive", false, Kind::Error, "-25211:assistive"},
      {"ERROR:", true, Kind::Error, ""},
      {"ERROR", true, Kind::Result, "ERROR"},
      {"title with ERROR: inside", true, Kind::Result, "title with ERROR: inside"},
  };
  for (const auto& [text, with_25211, kind, rest] : cases) {
    const auto reading = read_script_output(text, with_25211);
    EXPECT_EQ(reading.kind, kind) << text;
    EXPECT_EQ(reading.text, rest) << text;
  }
  EXPECT_EQ(script_lines("a\r\n\r\n  b  \n\nc"), (std::vector<std::string_view>{"a", "b", "c"}));
}

TEST(DiagnosticScripts, OnlyACleanExitCountsAndATimeOutIsLogged) {
  ScriptsByText scripts;
  scripts.answer("ok", output(" as it is \n"));
  scripts.answer("status", ScriptOutput{1, "partial", {}});
  scripts.answer("hang", timed_out());
  EXPECT_EQ(run_diagnostic_osascript(scripts, "ok"), " as it is \n");
  EXPECT_EQ(run_diagnostic_osascript(scripts, "status"), std::nullopt);
  EXPECT_EQ(run_diagnostic_osascript(scripts, "hang"), std::nullopt);
  EXPECT_EQ(run_diagnostic_osascript(scripts, "unknown"), std::nullopt);

  const auto started = run_osascript_probe(scripts, "unknown");
  EXPECT_EQ(started.kind, OsascriptOutcome::Kind::Failed);
  EXPECT_EQ(started.text, "unsupported");
  EXPECT_EQ(run_osascript_probe(scripts, "hang").kind, OsascriptOutcome::Kind::TimedOut);
  EXPECT_EQ(run_osascript_probe(scripts, "ok").text, " as it is \n");
}

}  // namespace
}  // namespace voro::calls
