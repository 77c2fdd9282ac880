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
         e.running_processes = {"Google Chrome", "Microsoft Edge"};
         s.answer(meet_tab_urls_script("Google Chrome"), exited(1, "execution error: Not authorized (-1743)"));
         s.answer(meet_tab_urls_script("Microsoft Edge"), exited(1, "execution error: Edge got an error (-600)"));
       },
       {{"meet_chrome_automation", {{"kind", "permission_denied"}}}, {"chrome_running", true}}},
      {"a failing browser, then a refused one",
       [](auto& e, auto& s) {
         e.running_processes = {"Google Chrome", "Microsoft Edge"};
         s.answer(meet_tab_urls_script("Google Chrome"), exited(1, "execution error: Chrome got an error (-600)"));
         s.answer(meet_tab_urls_script("Microsoft Edge"), exited(1, "execution error: Not authorized (-1743)"));
       },
       {{"meet_chrome_automation", {{"kind", "permission_denied"}}}}},
      {"two failing browsers give the later text",
       [](auto& e, auto& s) {
         e.running_processes = {"Google Chrome", "Microsoft Edge"};
         s.answer(meet_tab_urls_script("Google Chrome"), exited(1, "  first failure\n"));
         s.answer(meet_tab_urls_script("Microsoft Edge"), exited(2, ""));
       },
       {{"meet_chrome_automation", {{"kind", "error"}, {"message", "osascript exited 2"}}}}},
      {"tabs that cannot be scripted",
       [](auto& e, auto&) { e.running_processes = {"Google Chrome"}; },
       {{"meet_chrome_automation", {{"kind", "error"}, {"message", "unsupported"}}}}},
      {"a match after failures ends the probe",
       [](auto& e, auto& s) {
         e.running_processes = {"Google Chrome", "Microsoft Edge"};
         s.answer(meet_tab_urls_script("Google Chrome"), exited(1, "execution error: Not authorized (-1743)"));
         s.answer(meet_tab_urls_script("Microsoft Edge"), output("https://meet.google.com/landing\r\nhttps://meet.google.com/abc-defg-hij\r\n"));
       },
       {{"meet_chrome_automation", {{"kind", "ok"}, {"matched", true}}}}},
      {"a Meet window of a running browser",
       [](auto& e, auto&) {
         e.running_processes = {"Firefox"};
         e.windows["Firefox"] = {"Inbox - Mozilla Firefox", "Meet - abc-defg-hij - Google Meet"};
       },
       {{"meet_title_scan", {{"kind", "ok"}, {"matched", true}}}}},
      {"Meet windows that are no meeting, or of a browser not running",
       [](auto& e, auto&) {
         e.running_processes = {"Firefox"};
         e.windows["Firefox"] = {"Google Meet", "You left the meeting - Google Meet", "abc-defg-hij"};
         e.windows["Arc"] = {"Meet - abc-defg-hij - Google Meet"};
       },
       {{"meet_title_scan", {{"kind", "ok"}, {"matched", false}}}}},
      {"no Zoom window",
       [](auto& e, auto&) { e.running_processes = {"zoom"}; },
       {{"zoom_window_scan", {{"kind", "ok"}, {"matched", false}}},
        {"zoom_observed_window_titles", nlohmann::json::array()}}},
      {"Zoom windows, one of them a meeting",
       [](auto& e, auto&) { e.windows["zoom"] = {"Zoom Workplace", "  ", "  Zoom Meeting "}; },
       {{"zoom_window_scan", {{"kind", "ok"}, {"matched", true}}},
        {"zoom_observed_window_titles", {"Zoom Workplace", "Zoom Meeting"}},
        {"zoom_cpthost_running", true}}},
      {"FaceTime showing only its own window, Phone on a call",
       [](auto& e, auto&) {
         e.windows["FaceTime"] = {"FaceTime"};
         e.windows["Phone"] = {"Keypad", "+1 555 0100"};
       },
       {{"facetime_window_scan", {{"kind", "ok"}, {"matched", false}}},
        {"facetime_observed_title", nullptr},
        {"phone_window_scan", {{"kind", "ok"}, {"matched", true}}},
        {"phone_observed_title", "+1 555 0100"}}},
      {"only Zoom's media sockets",
       [](auto& e, auto&) { e.zoom_udp = true; },
       {{"zoom_cpthost_running", true}, {"zoom_subprocess_active", false}, {"zoom_udp_media_active", true}}},
      {"a Zoom helper process",
       [](auto& e, auto&) { e.running_processes = {"CptHost"}; },
       {{"zoom_cpthost_running", true}, {"zoom_subprocess_active", true}}},
      {"a joined Zoom tab found only by URL while the microphone is idle",
       [](auto& e, auto& s) {
         e.running_processes = {"Google Chrome"};
         e.device_running = false;
         s.answer(browser_tab_lines_script("Google Chrome", "zoom.us"), output(std::string(kZoomTab) + "\tZoom Workplace"));
       },
       {{"zoom_cpthost_running", false}}},
      {"the same tab while the microphone runs: the URL-only step",
       [](auto& e, auto& s) {
         e.running_processes = {"Google Chrome"};
         e.device_running = true;
         s.answer(browser_tab_lines_script("Google Chrome", "zoom.us"), output(std::string(kZoomTab) + "\tZoom Workplace"));
       },
       {{"zoom_cpthost_running", true}}},
      {"a Teams meeting tab",
       [](auto& e, auto& s) {
         e.running_processes = {"Microsoft Edge"};
         s.answer(browser_tab_lines_script("Microsoft Edge", "teams.live.com"), output("https://teams.live.com/meet/9876\tWeekly sync\n"));
       },
       {{"teams_audio_running", true}}},
      {"a Teams meeting window",
       [](auto& e, auto&) {
         e.windows["Microsoft Teams"] = {"Chat | Microsoft Teams", "Meeting with Ana | Microsoft Teams"};
       },
       {{"teams_audio_running", true}}},
      {"every script times out",
       [](auto& e, auto& s) {
         e.running_processes = {"Google Chrome"};
         s.answer(meet_tab_urls_script("Google Chrome"), timed_out());
       },
       {{"meet_chrome_automation", {{"kind", "error"}, {"message", "Google Chrome automation timed out"}}}}},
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
  evidence.running_processes = {"Google Chrome"};
  scripts.answer(browser_tab_lines_script("Google Chrome", "zoom.us"), output(std::string(kZoomTab) + "\tZoom Workplace\n"));
  EXPECT_EQ(detect_zoom_browser_call(evidence, scripts), std::nullopt);
  scripts.answer(browser_tab_lines_script("Google Chrome", "zoom.us"), output("https://zoom.us/signin\tSign in\n" + std::string(kZoomTab) + "\t\n"));
  EXPECT_EQ(detect_zoom_browser_call(evidence, scripts), (ZoomBrowserCall{kZoomTab, std::nullopt}));
  evidence.running_processes.clear();
  EXPECT_EQ(chromium_tab_lines(evidence, scripts, "Google Chrome"), std::nullopt) << "no script for a browser not running";
}

TEST(DiagnosticScripts, OutputLinesAreTrimmedAndEmptyOnesDropped) {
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
