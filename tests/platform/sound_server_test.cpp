// Runs against a private sound server that the test starts, when the server program is installed.

#include "platform/linux/sound_server.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/linux/linux_call_evidence.h"
#include "platform/linux/pulse_input_activity.h"
#include "support/temp_dir.h"

extern char** environ;

namespace voro::platform::linux_adapter {
namespace {

using std::chrono::milliseconds;

constexpr const char* kServerProgram = "/usr/bin/pulseaudio";
constexpr const char* kRecorderProgram = "/usr/bin/parecord";

class Child {
 public:
  explicit Child(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ == 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
};

// Waits for something a separate process does, up to 60 s for a loaded machine; real time is all there is to wait
// on here.
template <class Check>
bool eventually(Check check) {
  for (int attempt = 0; attempt < 1200; ++attempt) {
    if (check()) return true;
    std::this_thread::sleep_for(milliseconds(50));
  }
  return false;
}

class SoundServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(kServerProgram, X_OK) != 0 || ::access(kRecorderProgram, X_OK) != 0) {
      GTEST_SKIP() << "no sound server installed";
    }
    const auto socket = (dir.path() / "native").string();
    server_address.emplace("PULSE_SERVER", "unix:" + socket);
    server = std::make_unique<Child>(std::vector<std::string>{
        kServerProgram, "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
        "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket,
        "-L", "module-null-sink sink_name=speakers", "-L", "module-null-source source_name=mic"});
    ASSERT_TRUE(eventually([] { return read_sound_server(milliseconds(200)).has_value(); }));
  }

  voro::testing::TempDir dir;
  voro::testing::ScopedEnv home{"HOME", dir.path().string()};
  voro::testing::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.path().string()};
  std::optional<voro::testing::ScopedEnv> server_address;
  std::unique_ptr<Child> server;
};

TEST_F(SoundServerTest, ARecordingProgramShowsUpAsRecording) {
  LinuxCallEvidence evidence({});
  EXPECT_TRUE(evidence.processes_using_input().empty());
  EXPECT_EQ(evidence.input_device_running(), false);

  Child recorder({kRecorderProgram, "--device=mic", "--raw", "/dev/null"});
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
    recorder = std::make_unique<Child>(std::vector<std::string>{kRecorderProgram, "--device=mic", "--raw", "/dev/null"});
    return false;
  }));

  Child switcher({"/usr/bin/pactl", "set-default-source", "speakers.monitor"});
  EXPECT_TRUE(eventually([&] { return device_changes > 0; }));
}

TEST(SoundServerDownTest, NoServerMeansNoEvidence) {
  voro::testing::ScopedEnv nowhere("PULSE_SERVER", std::string("unix:/nonexistent/voro-test/native"));
  EXPECT_EQ(read_sound_server(milliseconds(200)), std::nullopt);
  LinuxCallEvidence evidence([] { return std::optional<std::string>("Weekly sync - Google Meet"); });
  EXPECT_TRUE(evidence.process_mic_api_available());
  EXPECT_TRUE(evidence.processes_using_input().empty());
  EXPECT_EQ(evidence.input_device_running(), std::nullopt);
  EXPECT_EQ(evidence.frontmost_window_title(), "Weekly sync - Google Meet");
}

}  // namespace
}  // namespace voro::platform::linux_adapter
