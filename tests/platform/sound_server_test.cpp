// Runs against a private sound server that the test starts, when the server program is installed.

#include "platform/linux/sound_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "calls/call_diagnostics.h"
#include "platform/linux/linux_call_evidence.h"
#include "platform/linux/no_script_runner.h"
#include "protocol/json/record.h"
#include "platform/linux/pulse_input_activity.h"
#include "platform/linux/sound_server_watch.h"
#include "support/sound_server_daemon.h"

namespace voro::platform::linux_adapter {
namespace {

using std::chrono::milliseconds;
using Child = voro::testing::ChildProcess;
using voro::testing::eventually;

constexpr const char* kRecorderProgram = "/usr/bin/parecord";

class SoundServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!voro::testing::SoundServerDaemon::available() || ::access(kRecorderProgram, X_OK) != 0) {
      GTEST_SKIP() << "no sound server installed";
    }
    server = std::make_unique<voro::testing::SoundServerDaemon>(
        [] { return read_sound_server(milliseconds(200)).has_value(); });
    ASSERT_TRUE(server->started());
  }

  std::unique_ptr<voro::testing::SoundServerDaemon> server;
};

TEST_F(SoundServerTest, ARecordingProgramShowsUpAsRecording) {
  LinuxCallEvidence evidence({}, {});
  EXPECT_TRUE(evidence.processes_using_input().empty());
  EXPECT_EQ(evidence.input_device_running(), false);

  Child recorder({kRecorderProgram, "--device=voro_test_mic", "--raw", "/dev/null"});
  ASSERT_NE(recorder.pid(), 0);
  const auto pid = static_cast<std::int32_t>(recorder.pid());
  ASSERT_TRUE(eventually([&] {
    const auto snapshot = read_sound_server(milliseconds(200));
    return snapshot && snapshot->recordings.size() == 1 && snapshot->recordings[0].pid == pid &&
           snapshot->recordings[0].binary == "pacat" && snapshot->recordings[0].active;
  }));
  EXPECT_EQ(evidence.input_device_running(), true);
  // The recorder was started by this process, so detection takes it for one of the program's own.
  EXPECT_EQ(evidence.processes_using_input(), (std::vector<ProcessMicInput>{{"com.voro.app", pid, true, false}}));
}

TEST_F(SoundServerTest, DiagnosticsReportARecorderOnTheDefaultSourceAndNoScriptingHost) {
  ASSERT_TRUE(voro::testing::SoundServerDaemon::control({"set-default-source", "voro_test_mic"}));
  LinuxCallEvidence evidence({}, {});
  Child recorder({kRecorderProgram, "--raw", "/dev/null"});
  ASSERT_NE(recorder.pid(), 0);
  const auto pid = static_cast<std::int32_t>(recorder.pid());
  ASSERT_TRUE(eventually([&] { return evidence.input_device_running() == true; }));

  calls::SharedCallState calls;
  calls::MicOwnerFlag owner;
  NoScriptRunner scripts;
  const auto record = nlohmann::ordered_json::parse(
      protocol::json::to_raw(calls::diagnose_call_detection(calls, owner, evidence, scripts)).text);
  std::vector<std::string> keys;
  for (const auto& [key, value] : record.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "chrome_running", "safari_running", "meet_chrome_automation", "meet_title_scan",
                      "zoom_cpthost_running", "zoom_subprocess_active", "zoom_udp_media_active", "zoom_window_scan",
                      "zoom_observed_window_titles", "teams_audio_running", "facetime_window_scan",
                      "facetime_observed_title", "facetime_mic_attributed", "phone_window_scan",
                      "phone_observed_title", "phone_mic_attributed", "mic_input_active",
                      "process_mic_api_available", "process_mic_inputs", "dictation_app_active", "mic_owner",
                      "current_platform", "simulated"}));
  // No program shows a window to read, and no scripting host is needed for that.
  const nlohmann::ordered_json none_found{{"kind", "ok"}, {"matched", false}};
  for (const char* scan : {"zoom_window_scan", "facetime_window_scan", "phone_window_scan"}) {
    EXPECT_EQ(record.at(scan), none_found) << scan;
  }
  const nlohmann::ordered_json recorder_entry{
      {"bundle_id", "com.voro.app"}, {"pid", pid}, {"input_active", true}, {"output_active", false}};
  EXPECT_NE(std::find(record.at("process_mic_inputs").begin(), record.at("process_mic_inputs").end(), recorder_entry),
            record.at("process_mic_inputs").end());
  EXPECT_EQ(record.at("mic_input_active"), true);
  EXPECT_EQ(record.at("mic_owner"), "none");
  EXPECT_EQ(record.at("current_platform"), nullptr);
}

TEST_F(SoundServerTest, RecordingWhatIsPlayedIsNotMicrophoneUse) {
  Child recorder({kRecorderProgram, "--device=speakers.monitor", "--raw", "/dev/null"});
  Child player({"/usr/bin/pacat", "--playback", "/dev/zero"});
  ASSERT_TRUE(eventually([&] {
    const auto snapshot = read_sound_server(milliseconds(200));
    return snapshot && snapshot->playbacks.size() == 1;
  }));
  EXPECT_TRUE(read_sound_server(milliseconds(200))->recordings.empty());
}

TEST_F(SoundServerTest, RecordingAndDefaultInputChangesAreReported) {
  std::atomic<int> mic_activity{0};
  std::atomic<int> device_changes{0};
  PulseInputActivityMonitor monitor;
  monitor.start([&](InputActivity activity) {
    ++(activity == InputActivity::MicActivity ? mic_activity : device_changes);
  });
  // The monitor subscribes once its connection is up; recorders started before that go unseen, so keep
  // starting one until a start is reported.
  std::unique_ptr<Child> recorder;
  ASSERT_TRUE(eventually([&] {
    if (mic_activity > 0) return true;
    recorder = std::make_unique<Child>(std::vector<std::string>{kRecorderProgram, "--device=voro_test_mic", "--raw", "/dev/null"});
    return false;
  }));

  Child switcher({"/usr/bin/pactl", "set-default-source", "speakers.monitor"});
  EXPECT_TRUE(eventually([&] { return device_changes > 0; }));
}

// How many clients named so the server lists: a reader's connection shows there while it is open.
int clients_named(std::string_view name) {
  const auto listed = voro::testing::SoundServerDaemon::control({"list", "clients"});
  const auto line = "application.name = \"" + std::string(name) + "\"";
  int count = 0;
  for (auto at = listed ? listed->find(line) : std::string::npos; at != std::string::npos; at = listed->find(line, at + 1)) {
    ++count;
  }
  return count;
}

// The detector looks twice a second: one connection serves every look, and what a look reports the server said
// itself, unasked, since the look before.
TEST_F(SoundServerTest, AReaderKeepsOneConnectionAndLearnsOfRecordersFromTheServer) {
  SoundServerReader reader;
  const auto recordings = [&reader] {
    const auto snapshot = reader.read(milliseconds(2000));
    return snapshot ? std::optional(snapshot->recordings.size()) : std::nullopt;
  };
  ASSERT_EQ(recordings(), 0u);
  ASSERT_EQ(recordings(), 0u);
  EXPECT_EQ(clients_named("Voro call detection"), 1);
  {
    Child recorder({kRecorderProgram, "--device=voro_test_mic", "--raw", "/dev/null"});
    ASSERT_TRUE(eventually([&] { return recordings() == 1u; }));
  }
  EXPECT_TRUE(eventually([&] { return recordings() == 0u; }));
  EXPECT_EQ(clients_named("Voro call detection"), 1);
}

// A machine without a sound server is not asked for one twice a second: after a failed attempt the reader waits
// a second before the next, by the clock it is given.
TEST_F(SoundServerTest, AReaderThatFoundNoServerTriesAgainOnlyAfterItsDelay) {
  ManualClock clock;
  SoundServerReader reader(clock);
  server->stop();
  EXPECT_EQ(reader.read(milliseconds(200)), std::nullopt);
  ASSERT_TRUE(server->start([] { return read_sound_server(milliseconds(200)).has_value(); }));
  EXPECT_EQ(reader.read(milliseconds(2000)), std::nullopt);
  clock.advance(std::chrono::seconds(1));
  EXPECT_NE(reader.read(milliseconds(2000)), std::nullopt);
}

bool lists_output(const SoundServerWatch& watch, const std::string& name) {
  const auto devices = watch.devices();
  return devices && std::any_of(devices->sinks.begin(), devices->sinks.end(),
                                [&](const SinkEntry& sink) { return sink.name == name; });
}

// Tries so far apart that no retry comes within a test: what the watch learns, the server reported itself.
constexpr RetryDelays kNoRetryInTime{std::chrono::hours(1), std::chrono::hours(1)};

TEST_F(SoundServerTest, TheWatchLearnsOfNewAndRemovedOutputsAndANewDefaultFromTheServer) {
  SoundServerWatch watch(milliseconds(2000), kNoRetryInTime);
  ASSERT_TRUE(eventually([&] { return lists_output(watch, "speakers"); }));

  const auto module = voro::testing::SoundServerDaemon::control({"load-module", "module-null-sink", "sink_name=headset"});
  ASSERT_TRUE(module);
  EXPECT_TRUE(eventually([&] { return lists_output(watch, "headset"); }));
  ASSERT_TRUE(voro::testing::SoundServerDaemon::control({"unload-module", *module}));
  EXPECT_TRUE(eventually([&] { return !lists_output(watch, "headset") && lists_output(watch, "speakers"); }));

  ASSERT_TRUE(voro::testing::SoundServerDaemon::control({"set-default-source", "speakers.monitor"}));
  EXPECT_TRUE(eventually([&] { return watch.devices() && watch.devices()->default_source == "speakers.monitor"; }));
}

// A page that lists the devices as the program starts gets the server's answer (its devices, or why there are
// none), not "the sound server has not answered yet".
TEST_F(SoundServerTest, TheFirstQuestionWaitsForTheServersFirstAnswer) {
  const SoundServerWatch watch(milliseconds(2000), kNoRetryInTime);
  EXPECT_TRUE(lists_output(watch, "speakers"));

  const voro::testing::ScopedEnv nowhere("PULSE_SERVER", std::string("unix:/nonexistent/voro-test/native"));
  const SoundServerWatch unanswered(milliseconds(2000), kNoRetryInTime);
  const auto devices = unanswered.devices();
  ASSERT_FALSE(devices);
  EXPECT_TRUE(devices.error().starts_with("could not connect to the sound server")) << devices.error();
}

// A watch that would wait an hour before its next try finds a server that came back as soon as someone asks.
TEST_F(SoundServerTest, TheWatchFindsAServerThatWentAwayAndCameBackWhenAsked) {
  SoundServerWatch watch(milliseconds(2000), kNoRetryInTime);
  ASSERT_TRUE(eventually([&] { return lists_output(watch, "speakers"); }));
  server->stop();
  // The first failure may be the old connection closing under the watch; once the server is gone for good the
  // watch, asked again, says no server answers.
  const std::string refused = "could not connect to the sound server (Connection refused); check that it is running";
  ASSERT_TRUE(eventually([&] {
    const auto devices = watch.devices();
    return !devices && devices.error() == refused;
  }));
  EXPECT_TRUE(server->start([&] { return lists_output(watch, "speakers"); }));
}

TEST(SoundServerDownTest, NoServerMeansNoEvidence) {
  voro::testing::ScopedEnv nowhere("PULSE_SERVER", std::string("unix:/nonexistent/voro-test/native"));
  EXPECT_EQ(read_sound_server(milliseconds(200)), std::nullopt);
  LinuxCallEvidence evidence([] { return std::optional<std::string>("Weekly sync - Google Meet"); }, {});
  EXPECT_TRUE(evidence.process_mic_api_available());
  EXPECT_TRUE(evidence.processes_using_input().empty());
  EXPECT_EQ(evidence.input_device_running(), std::nullopt);
  EXPECT_EQ(evidence.frontmost_window_title(), "Weekly sync - Google Meet");
}

}  // namespace
}  // namespace voro::platform::linux_adapter
