// The program's answer when a service it uses is absent, hung past its time limit, or restarted while in use: the
// real adapters against real services the test starts (a sound server, a private desktop with an accessibility bus,
// a session bus, a keyring). Every row is a test of its own, so a row that ends its process fails alone. "Hung" is
// the service's process stopped (SIGSTOP) and continued (SIGCONT) when the row is done with it. The rows "at
// start" start the program itself with the service already absent or hung; the row "while running" restarts the
// session bus under the running program.

#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gio/gio.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "audio/customer_capture.h"
#include "audio/microphone_capture.h"
#include "base/build_time_scale.h"
#include "calls/call_detector.h"
#include "base/subprocess.h"
#include "client/session_sign_out_owed.h"
#include "client/session_writes.h"
#include "calls/call_state.h"
#include "client/session_store.h"
#include "dictation/delivery.h"
#include "dictation/session.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_desktop_actions.h"
#include "platform/fake/fake_pasteboard.h"
#include "platform/fake/fake_workspace.h"
#include "platform/linux/atspi_focused_element.h"
#include "platform/linux/dbus_notifier.h"
#include "platform/linux/dbus_within.h"
#include "platform/linux/linux_call_evidence.h"
#include "platform/linux/pulse_audio_capture.h"
#include "platform/linux/pulse_input_activity.h"
#include "platform/linux/secret_service_keychain.h"
#include "platform/linux/session_connection.h"
#include "platform/linux/sound_server.h"
#include "platform/linux/sound_server_watch.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_window_identity.h"
#include "support/accessibility_bus.h"
#include "support/desktop_session.h"
#include "support/dev_auth_routes.h"
#include "support/fake_voro_service.h"
#include "support/fields_window.h"
#include "support/program_control.h"
#include "support/silent_secret_service.h"
#include "support/sound_server_daemon.h"
#include "support/test_jwt.h"
#include "support/test_paths.h"

// Last: its macros (None, Bool, Status) would rewrite the declarations above.
#include <X11/Xlib.h>

namespace voro::platform::linux_adapter {

void page_microphone_while_the_sound_server_hangs(std::string_view use);  // page_microphone_sound_server_row.cpp

namespace {

using namespace std::chrono_literals;
using voro::testing::AccessibilityBus;
using voro::testing::ChildProcess;
using voro::testing::DesktopSession;
using voro::testing::eventually;
using voro::testing::FieldsWindow;
using voro::testing::SoundServerDaemon;

enum class Fault { Absent, Hung, Restarted };

// Stops a service's process as a hung one; it goes on when the row is done with it, also when the row failed.
class Hang {
 public:
  explicit Hang(pid_t pid) : pid_(pid) {
    if (pid_ > 0) ::kill(pid_, SIGSTOP);
  }
  ~Hang() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
  }
  Hang(const Hang&) = delete;
  Hang& operator=(const Hang&) = delete;

 private:
  pid_t pid_;
};

bool skip_without(bool available, const char* what) {
  if (available) return false;
  const char* ci = std::getenv("CI");
  if (ci != nullptr && std::string(ci) == "true") ADD_FAILURE() << what << " is not installed";
  return true;
}

// ---- The sound server: call evidence, the microphone-activity listener and the device watch.

constexpr const char* kRecorder = "/usr/bin/parecord";
// Short enough that a server that comes back is found well within the test's patience.
constexpr RetryDelays kQuickRetry{50ms, 500ms};
constexpr std::chrono::milliseconds kWatchLimit{2000};

bool server_answers() { return read_sound_server(200ms).has_value(); }

bool lists_speakers(const SoundServerWatch& watch) {
  const auto devices = watch.devices();
  if (!devices) return false;
  for (const auto& sink : devices->sinks) {
    if (sink.name == "speakers") return true;
  }
  return false;
}

// Whether a recording stream of the client `name` is on the sound server.
bool records(std::string_view name) {
  const auto snapshot = read_sound_server(kWatchLimit);
  if (!snapshot) return false;
  return std::any_of(snapshot->recordings.begin(), snapshot->recordings.end(),
                     [&](const auto& stream) { return stream.app_name == name; });
}

// A recorder this process did not start (setsid -f leaves it to init), so detection takes it for another
// program's; it is found by its client name.
class ForeignRecorder {
 public:
  explicit ForeignRecorder(std::string name) : name_(std::move(name)) {
    ChildProcess({"/usr/bin/setsid", "-f", kRecorder, "--device=voro_test_mic", "--client-name=" + name_, "--raw",
                  "/dev/null"})
        .succeeded();
  }
  ~ForeignRecorder() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
  }
  ForeignRecorder(const ForeignRecorder&) = delete;
  ForeignRecorder& operator=(const ForeignRecorder&) = delete;

  bool listed() {
    const auto snapshot = read_sound_server(kWatchLimit);
    if (!snapshot) return false;
    for (const auto& stream : snapshot->recordings) {
      if (stream.app_name == name_ && stream.pid) pid_ = *stream.pid;
    }
    return pid_ > 0;
  }

 private:
  std::string name_;
  pid_t pid_ = 0;
};

class RecordedEvents final : public calls::EventSink {
 public:
  Result<void, std::string> emit(std::string_view name, const platform::WebJson&) override {
    std::lock_guard lock(mutex_);
    names_.emplace_back(name);
    return {};
  }
  std::vector<std::string> names() {
    std::lock_guard lock(mutex_);
    return names_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> names_;
};

// A consented live call: the call's own capture holds the microphone, and the call lasts while another program
// records. The detector is polled by hand, as its thread would poll it.
class LiveCall {
 public:
  explicit LiveCall(CallEvidence& evidence) : detector_(events_, calls_, owner_, wake_, evidence, system_clock()) {
    calls::set_mic_owner(owner_, "call");
    std::lock_guard lock(calls_.mutex);
    calls::begin_call(calls_.state, calls::new_call_start(calls::CallPlatform::Other, system_clock()));
  }

  // More polls than it takes to end a call whose evidence is gone.
  void poll_past_the_end() {
    for (int poll = 0; poll < calls::kMissesToEnd + 5; ++poll) detector_.poll_once();
  }
  bool running() {
    std::lock_guard lock(calls_.mutex);
    return calls_.state.platform.has_value();
  }
  std::vector<std::string> events() { return events_.names(); }

 private:
  RecordedEvents events_;
  calls::SharedCallState calls_;
  calls::MicOwnerFlag owner_;
  calls::DetectorWake wake_;
  calls::CallDetector detector_;
};

// The two lanes of a call's audio on the real capture, with the delays the program uses: when each lane's frames
// arrive and what health each lane reports.
class CallCapture final : public audio::LaneFrameSink, public audio::AudioEventSink {
 public:
  using Clock = std::chrono::steady_clock;

  CallCapture() {
    const audio::CallStreamTarget target{"call-fault", 1, 1};
    const auto microphone = audio_.default_input_device();
    if (!microphone) return;
    auto rep = audio::MicrophoneCapture::start(audio_, system_clock(), *this, *this, target, *microphone, true);
    auto customer = audio::CustomerCapture::start(audio_, system_clock(), audio::kScreenCaptureAudio, *this, *this,
                                                  target, std::nullopt);
    if (rep) microphone_ = std::move(rep.value());
    if (customer) customer_ = std::move(customer.value());
  }
  ~CallCapture() override {
    if (microphone_) microphone_->stop();
    if (customer_) customer_->stop();
  }
  CallCapture(const CallCapture&) = delete;
  CallCapture& operator=(const CallCapture&) = delete;

  bool started() const { return microphone_ && customer_; }

  Result<void, std::string> enqueue_frame(audio::Lane lane, const audio::CallStreamTarget&, audio::PcmBytes) override {
    std::lock_guard lock(mutex_);
    auto& first = first_frame_[static_cast<std::size_t>(lane)];
    if (!first) first = Clock::now();
    return {};
  }
  Result<void, std::string> emit_capture_health(const audio::CaptureHealthEvent& event) override {
    std::lock_guard lock(mutex_);
    health_[static_cast<std::size_t>(event.source)].push_back(event.kind);
    return {};
  }

  // Forgets the frames so far: the next frame of each lane is its first again.
  void forget_frames() {
    std::lock_guard lock(mutex_);
    first_frame_ = {};
  }
  // When the lane sent its first frame since the last forget_frames(); none until it did.
  std::optional<Clock::time_point> first_frame(audio::Lane lane) {
    std::lock_guard lock(mutex_);
    return first_frame_[static_cast<std::size_t>(lane)];
  }
  bool both_lanes_flowing() { return first_frame(audio::Lane::Rep) && first_frame(audio::Lane::Customer); }
  std::vector<audio::HealthKind> health(audio::Lane lane) {
    std::lock_guard lock(mutex_);
    return health_[static_cast<std::size_t>(lane)];
  }
  bool both_lanes_report(audio::HealthKind kind) {
    const auto reported = [&](audio::Lane lane) {
      const auto kinds = health(lane);
      return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
    };
    return reported(audio::Lane::Rep) && reported(audio::Lane::Customer);
  }

 private:
  PulseAudioCapture audio_;
  std::mutex mutex_;
  std::array<std::optional<Clock::time_point>, 2> first_frame_{};
  std::array<std::vector<audio::HealthKind>, 2> health_{};
  std::unique_ptr<audio::MicrophoneCapture> microphone_;
  std::unique_ptr<audio::CustomerCapture> customer_;
};

// Whether some program records from the output's monitor, as the server lists its recordings.
bool monitor_recorded(const std::string& output) {
  const auto sources = SoundServerDaemon::control({"list", "short", "sources"});
  const auto recordings = SoundServerDaemon::control({"list", "short", "source-outputs"});
  if (!sources || !recordings) return false;
  const auto first_two = [](const std::string& line) {
    std::istringstream fields(line);
    std::pair<std::string, std::string> two;
    fields >> two.first >> two.second;
    return two;
  };
  std::string monitor;
  std::istringstream source_lines(*sources);
  for (std::string line; std::getline(source_lines, line);) {
    const auto [index, name] = first_two(line);
    if (name == output + ".monitor") monitor = index;
  }
  std::istringstream recording_lines(*recordings);
  for (std::string line; std::getline(recording_lines, line);) {
    if (!monitor.empty() && first_two(line).second == monitor) return true;
  }
  return false;
}

// A server that restarts during a call: each lane hears of the loss from its stream, long before missing audio
// would have told its watchdog, and records again within a second of the server's return, however long the server
// was away. The issue's second is the bound; the margin is for a busy machine. A null sink that nobody listened to
// renders a first block of two seconds before its monitor delivers a sample, so the guest lane is timed by its stream
// being back on the monitor, the microphone lane by its first frame.
void capture_through_a_restart(SoundServerDaemon& server, LiveCall& call) {
  using audio::HealthKind;
  using Clock = CallCapture::Clock;
  CallCapture capture;
  ASSERT_TRUE(capture.started());
  ASSERT_TRUE(eventually([&] { return capture.both_lanes_flowing(); }));
  const auto lost_at = Clock::now();
  server.stop();
  ASSERT_TRUE(eventually([&] { return capture.both_lanes_report(HealthKind::CallbackGap); }));
  EXPECT_LT(Clock::now() - lost_at, audio::MicrophoneWorker::kGapAfter);
  call.poll_past_the_end();
  // Away for long enough that back-offs of a second and more would have begun.
  std::this_thread::sleep_for(2s);
  capture.forget_frames();
  ASSERT_TRUE(server.start(server_answers));
  const auto back_at = Clock::now();
  ASSERT_TRUE(eventually([] { return monitor_recorded("speakers"); }));
  EXPECT_LT(Clock::now() - back_at, 2s);
  ASSERT_TRUE(eventually([&] { return capture.both_lanes_flowing(); }));
  EXPECT_LT(*capture.first_frame(audio::Lane::Rep) - back_at, 2s);
  const std::vector<HealthKind> episode{HealthKind::FirstPcm, HealthKind::CallbackGap, HealthKind::CallbackRecovered};
  EXPECT_TRUE(eventually([&] { return capture.both_lanes_report(HealthKind::CallbackRecovered); }));
  EXPECT_EQ(capture.health(audio::Lane::Rep), episode);
  EXPECT_EQ(capture.health(audio::Lane::Customer), episode);
}

void sound_server_row(Fault fault) {
  if (skip_without(SoundServerDaemon::available() && ::access(kRecorder, X_OK) == 0, "the sound server")) {
    GTEST_SKIP() << "no sound server installed";
  }
  SoundServerDaemon server(server_answers);
  ASSERT_TRUE(server.started());
  if (fault == Fault::Absent) server.stop();

  std::atomic<int> mic_activity{0};
  PulseInputActivityMonitor monitor(kQuickRetry);
  monitor.start([&](InputActivity activity) { mic_activity += activity == InputActivity::MicActivity ? 1 : 0; });
  SoundServerWatch watch(kWatchLimit, kQuickRetry);
  LinuxCallEvidence evidence({}, {});

  switch (fault) {
    case Fault::Absent:
      // Nothing is known, and the watch says why.
      EXPECT_TRUE(evidence.processes_using_input().empty());
      EXPECT_EQ(evidence.input_device_running(), std::nullopt);
      EXPECT_TRUE(eventually([&] {
        const auto devices = watch.devices();
        return !devices && devices.error().starts_with("could not connect to the sound server");
      }));
      ASSERT_TRUE(server.start(server_answers));
      break;
    case Fault::Hung:
    case Fault::Restarted: {
      ForeignRecorder caller("voro-fault-caller");
      ASSERT_TRUE(eventually([&] { return caller.listed(); }));
      ASSERT_TRUE(eventually([&] { return lists_speakers(watch); }));
      LiveCall call(evidence);
      call.poll_past_the_end();
      ASSERT_TRUE(call.running());
      // A server that does not answer says nothing about who records: the call goes on.
      if (fault == Fault::Hung) {
        const Hang hang(server.pid());
        call.poll_past_the_end();
      } else {
        capture_through_a_restart(server, call);
      }
      EXPECT_TRUE(call.running());
      EXPECT_EQ(call.events(), std::vector<std::string>{});
      break;
    }
  }

  // Every listener on the sound server is back with it: the watch lists its outputs again, and a recorder that
  // starts is heard. One that reached the server before the listener subscribed goes unheard, so another starts
  // once the last has been recording for a while unheard; one still connecting on a busy machine is left to connect.
  EXPECT_TRUE(eventually([&] { return lists_speakers(watch); }));
  const int heard_before = mic_activity;
  constexpr const char* kRecorderName = "voro-fault-recorder";
  constexpr auto kUnheardFor = 2s;
  std::unique_ptr<ChildProcess> recorder;
  std::optional<std::chrono::steady_clock::time_point> recording_since;
  EXPECT_TRUE(eventually([&] {
    if (mic_activity > heard_before) return true;
    const auto now = std::chrono::steady_clock::now();
    if (recorder != nullptr && !recording_since && records(kRecorderName)) recording_since = now;
    if (recorder == nullptr || (recording_since && now - *recording_since >= kUnheardFor)) {
      recorder.reset();
      recording_since.reset();
      recorder = std::make_unique<ChildProcess>(std::vector<std::string>{
          kRecorder, "--device=voro_test_mic", std::string("--client-name=") + kRecorderName, "--raw", "/dev/null"});
    }
    return false;
  }));
}

// Whether this process is connected to the sound server: the server names a client after its program.
bool program_connected() {
  const auto clients = SoundServerDaemon::control({"list", "short", "clients"});
  if (!clients) return false;
  std::istringstream lines(*clients);
  const std::string name = std::string("\t") + program_invocation_short_name;
  for (std::string line; std::getline(lines, line);) {
    if (line.ends_with(name)) return true;
  }
  return false;
}

// A server that restarts while nobody asks for the devices: the watch is back on it as it starts, not after its
// delay between tries (here far longer than the test's patience), so the next one who asks finds the devices.
void sound_server_watch_row(const char*, Fault) {
  if (skip_without(SoundServerDaemon::available(), "the sound server")) GTEST_SKIP() << "no sound server installed";
  SoundServerDaemon server(server_answers);
  ASSERT_TRUE(server.started());
  SoundServerWatch watch(kWatchLimit, RetryDelays{10min, 10min});
  ASSERT_TRUE(eventually([&] { return lists_speakers(watch); }));
  ASSERT_TRUE(program_connected());
  server.stop();
  ASSERT_TRUE(server.start(server_answers));
  // Only the server is asked meanwhile: a question to the watch would have it try again at once.
  EXPECT_TRUE(eventually(program_connected));
  EXPECT_TRUE(lists_speakers(watch));
}

// ---- The accessibility bus: the focused-field probe and the delivery of a dictation.

bool desktop_available() {
  return ::access("/usr/bin/Xvfb", X_OK) == 0 && ::access("/usr/bin/dbus-daemon", X_OK) == 0 &&
         AccessibilityBus::available();
}

bool frontmost_program_known() {
  auto x = X11Connection::open();
  if (!x) return false;
  const auto front = frontmost_top_level(*x);
  const auto identity = front ? window_identity(*x, *front) : std::nullopt;
  return identity && identity->pid;
}

// Reads until a field is found, as accessibility events reach the bus on their own time; whether one was.
bool reads_a_field(AtspiFocusedElement& focused) {
  return eventually([&] {
    const auto fields = focused.read();
    return fields && fields->window_title == "Fields" && fields->role == "AXTextField" && fields->value_settable;
  });
}

// Where a dictation into the fields window lands, through the real probe and the fake clipboard and keys. Given
// `once_probed`, it runs after the probe has answered and before the delivery, and `took` is how long the delivery
// took.
dictation::DictationDelivery dictate(AtspiFocusedElement& focused, const std::function<void()>& once_probed = {},
                                     std::chrono::steady_clock::duration* took = nullptr) {
  fake::FakeAccessibility accessibility;
  accessibility.set_trusted(true);
  fake::FakeWorkspace workspace;
  workspace.set_frontmost(RunningApplication{static_cast<std::int32_t>(::getpid()), "voro-text-fields", "Fields"});
  fake::FakePasteboard pasteboard;
  fake::FakeKeyStrokes keys;
  dictation::FocusProbe probe(workspace, focused, [] { return false; });
  dictation::DictationPorts ports{accessibility, probe, actions::InputPorts{pasteboard, keys, system_clock()},
                                  dictation::start_detached_thread};
  dictation::DictationSession session;
  const auto id = session.current_or_capture_target(ports).session_id;
  if (once_probed) {
    EXPECT_TRUE(eventually([&] { return dictation::voro_dictation_target(ports, session, id).has_value(); }));
    once_probed();
  }
  const auto began = std::chrono::steady_clock::now();
  auto delivered = dictation::deliver_text(ports, session, id, "Send the deck to Dana.", false);
  if (took != nullptr) *took = std::chrono::steady_clock::now() - began;
  // A paste puts the user's clipboard back; text left for the user stays on it.
  if (delivered && delivered->delivery == "clipboard") {
    EXPECT_EQ(pasteboard.text(), "Send the deck to Dana.");
  }
  return delivered ? *delivered : dictation::DictationDelivery{"error", delivered.error(), ""};
}

void accessibility_row(Fault fault) {
  if (skip_without(desktop_available(), "the desktop services")) GTEST_SKIP() << "no accessibility bus installed";
  DesktopSession desktop;
  ASSERT_TRUE(desktop.ready());
  std::optional<AccessibilityBus> bus;
  voro::testing::TempDir nowhere;
  std::optional<voro::testing::ScopedEnv> no_bus;
  if (fault == Fault::Absent) {
    no_bus.emplace("AT_SPI_BUS_ADDRESS", "unix:path=" + (nowhere.path() / "bus").string());
  } else {
    bus.emplace();
    ASSERT_TRUE(bus->started());
  }
  FieldsWindow window;
  ASSERT_EQ(window.next_line(), "ready");
  ASSERT_EQ(window.ask("focus entry"), "focused entry");
  // The probe asks the bus only about the program of the frontmost window, so the window must be in front first.
  ASSERT_TRUE(eventually([] { return frontmost_program_known(); }));
  AccessibilityHelper helper(accessibility_helper_beside_program());
  AtspiFocusedElement focused(helper);

  switch (fault) {
    case Fault::Absent: {
      // No field can be read, time after time, and a dictation is left on the clipboard with the reason.
      for (int read = 0; read < 3; ++read) EXPECT_FALSE(focused.read().has_value());
      const auto delivered = dictate(focused);
      EXPECT_EQ(delivered.delivery, "clipboard");
      EXPECT_EQ(delivered.reason, "field_unreadable");
      break;
    }
    case Fault::Hung: {
      {
        // Before the first connection, and again once connected: each read gives up within its limits.
        const Hang hang(bus->bus_pid());
        EXPECT_FALSE(focused.read().has_value());
      }
      ASSERT_TRUE(reads_a_field(focused));
      {
        const Hang hang(bus->bus_pid());
        EXPECT_FALSE(focused.read().has_value());
      }
      EXPECT_TRUE(reads_a_field(focused));
      // A bus that hangs between the dictation's start and its delivery is asked once, not once per read: the text
      // reaches the clipboard within the delivery's limit, saying that the field could not be read.
      std::optional<Hang> hang;
      std::chrono::steady_clock::duration took{};
      const auto delivered = dictate(focused, [&] { hang.emplace(bus->bus_pid()); }, &took);
      hang.reset();
      EXPECT_EQ(delivered.delivery, "clipboard");
      EXPECT_EQ(delivered.reason, "field_unreadable");
      EXPECT_LT(took, dictation::kDeliveryLimit);
      EXPECT_TRUE(reads_a_field(focused));
      break;
    }
    case Fault::Restarted: {
      ASSERT_TRUE(reads_a_field(focused));
      bus->stop();
      ASSERT_TRUE(bus->start());
      FieldsWindow after;
      ASSERT_EQ(after.next_line(), "ready");
      ASSERT_EQ(after.ask("focus entry"), "focused entry");
      ASSERT_TRUE(eventually([] { return frontmost_program_known(); }));
      // The accessibility library cannot connect twice in one process: the helper finds its connection lost at the
      // next question and ends, and the next helper connects to the bus as it is now, without a restart of ours.
      EXPECT_FALSE(focused.read().has_value());
      EXPECT_TRUE(focused.lost());
      EXPECT_TRUE(reads_a_field(focused));
      EXPECT_FALSE(focused.lost());
      EXPECT_EQ(dictate(focused).delivery, "inline");
      break;
    }
  }
}

// ---- The accessibility helper ended, as a crash in the accessibility library ends it, while a dictation's text is
// on its way.

// Whether a question waits on the helper's standard input, unread: its end of the socket, borrowed from it.
bool question_waiting(pid_t helper) {
  const int process = static_cast<int>(::syscall(SYS_pidfd_open, helper, 0));
  if (process < 0) return false;
  const int input = static_cast<int>(::syscall(SYS_pidfd_getfd, process, STDIN_FILENO, 0));
  ::close(process);
  if (input < 0) return false;
  int unread = 0;
  const bool waiting = ::ioctl(input, FIONREAD, &unread) == 0 && unread > 0;
  ::close(input);
  return waiting;
}

void accessibility_helper_killed_row(const char*, Fault) {
  if (skip_without(desktop_available(), "the desktop services")) GTEST_SKIP() << "no accessibility bus installed";
  DesktopSession desktop;
  ASSERT_TRUE(desktop.ready());
  AccessibilityBus bus;
  ASSERT_TRUE(bus.started());
  FieldsWindow window;
  ASSERT_EQ(window.next_line(), "ready");
  ASSERT_EQ(window.ask("focus entry"), "focused entry");
  ASSERT_TRUE(eventually([] { return frontmost_program_known(); }));
  AccessibilityHelper helper(accessibility_helper_beside_program());
  AtspiFocusedElement focused(helper);
  ASSERT_TRUE(reads_a_field(focused));

  // Once the probe has found the field, the helper stops as one stuck in the library would, and is killed while the
  // delivery's read waits on it: the text is left on the clipboard, saying that the connection was lost, within the
  // delivery's limit, and nothing else ends.
  std::thread killer;
  std::chrono::steady_clock::duration took{};
  const auto delivered = dictate(focused, [&] {
    const auto pid = helper.pid();
    ASSERT_TRUE(pid.has_value());
    ::kill(*pid, SIGSTOP);
    killer = std::thread([pid = *pid] {
      EXPECT_TRUE(eventually([&] { return question_waiting(pid); }));
      ::kill(pid, SIGKILL);
    });
  }, &took);
  if (killer.joinable()) killer.join();
  EXPECT_EQ(delivered.delivery, "clipboard");
  EXPECT_EQ(delivered.reason, "accessibility_lost");
  EXPECT_LT(took, dictation::kDeliveryLimit);

  // The next dictation starts the helper again, and its text goes into the field.
  EXPECT_EQ(dictate(focused).delivery, "inline");
  EXPECT_FALSE(focused.lost());
}

// ---- The session bus: desktop notifications.

// A service of the test's own on the session bus at `address`, on a thread of its own: it owns a name and serves
// one interface on one object, answers every call with `reply` (nothing when it has none) and counts the calls,
// keeping the first argument of the last one when it is a string.
struct ServedInterface {
  const char* name;
  const char* path;
  const char* xml;
  GVariant* (*reply)();
};

class BusService {
 public:
  BusService(std::string address, const ServedInterface& served)
      : served_(served),
        context_(g_main_context_new()),
        thread_([this, address = std::move(address)] { run(address); }) {}
  ~BusService() {
    stopping_ = true;
    g_main_context_wakeup(context_);
    thread_.join();
    g_main_context_unref(context_);
  }
  BusService(const BusService&) = delete;
  BusService& operator=(const BusService&) = delete;

  std::atomic<bool> named{false};
  std::atomic<int> calls{0};
  std::string last_argument() const {
    const std::lock_guard lock(mutex_);
    return last_argument_;
  }

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* arguments,
                      GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<BusService*>(data);
    if (g_variant_n_children(arguments) > 0) {
      GVariant* first = g_variant_get_child_value(arguments, 0);
      if (g_variant_is_of_type(first, G_VARIANT_TYPE_STRING)) {
        const std::lock_guard lock(self->mutex_);
        self->last_argument_ = g_variant_get_string(first, nullptr);
      }
      g_variant_unref(first);
    }
    ++self->calls;
    g_dbus_method_invocation_return_value(invocation, self->served_.reply ? self->served_.reply() : nullptr);
  }
  static void on_named(GDBusConnection*, const gchar*, gpointer self) {
    static_cast<BusService*>(self)->named = true;
  }

  void run(const std::string& address) {
    g_main_context_push_thread_default(context_);
    const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(served_.xml, nullptr);
    if (bus != nullptr && node != nullptr) {
      static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
      g_dbus_connection_register_object(bus, served_.path, node->interfaces[0], &vtable, this, nullptr, nullptr);
      g_bus_own_name_on_connection(bus, served_.name, G_BUS_NAME_OWNER_FLAGS_NONE, on_named, nullptr, this, nullptr);
    }
    while (!stopping_) g_main_context_iteration(context_, TRUE);
    if (node != nullptr) g_dbus_node_info_unref(node);
    if (bus != nullptr) close_bus(bus);
    g_main_context_pop_thread_default(context_);
  }

  const ServedInterface served_;
  GMainContext* context_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::string last_argument_;
  std::thread thread_;
};

// A notification service; its calls are the notifications it was asked to show.
const ServedInterface kNotifications{
    "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
    R"(<node><interface name="org.freedesktop.Notifications">
      <method name="Notify"><arg type="s"/><arg type="u"/><arg type="s"/><arg type="s"/><arg type="s"/>
        <arg type="as"/><arg type="a{sv}"/><arg type="i"/><arg type="u" direction="out"/></method>
      </interface></node>)",
    [] { return g_variant_new("(u)", 1U); }};

// The tray's host as a desktop panel runs it; its calls are the tray items that registered, the last one's name kept.
const ServedInterface kTrayWatcher{
    "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
    R"(<node><interface name="org.kde.StatusNotifierWatcher">
      <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
      </interface></node>)",
    nullptr};

// A session bus at a fixed address, so that it comes back where it was.
class SessionBus {
 public:
  SessionBus() { start(); }
  ~SessionBus() { stop(); }
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  bool start() {
    const auto printed = DesktopSession::start(
        {"/usr/bin/dbus-daemon", "--session", "--nofork", "--address=" + address_, "--print-address={fd}"}, pid_);
    return printed.has_value();
  }
  void stop() {
    DesktopSession::stop(pid_);
    pid_ = 0;
  }
  pid_t pid() const { return pid_; }
  const std::string& address() const { return address_; }

 private:
  voro::testing::TempDir dir_;
  std::string address_ = "unix:path=" + (dir_.path() / "session").string();
  voro::testing::ScopedEnv session_{"DBUS_SESSION_BUS_ADDRESS", address_};
  pid_t pid_ = 0;
};

// The default main context run by a thread, as the program's toolkit loop runs it: what the session bus's library
// schedules there (such as ending the process when its shared connection closes) happens as in the program.
class ProgramLoop {
 public:
  ProgramLoop() : loop_(g_main_loop_new(nullptr, FALSE)), thread_([this] { g_main_loop_run(loop_); }) {}
  ~ProgramLoop() {
    while (!g_main_loop_is_running(loop_)) std::this_thread::yield();
    g_main_loop_quit(loop_);
    thread_.join();
    g_main_loop_unref(loop_);
  }
  ProgramLoop(const ProgramLoop&) = delete;
  ProgramLoop& operator=(const ProgramLoop&) = delete;

 private:
  GMainLoop* loop_;
  std::thread thread_;
};

// Shows a notification until the service has it; whether it did.
bool shows(DbusNotifier& notifier, BusService& service) {
  const int before = service.calls;
  return eventually([&] {
    notifier.notify("Voro", "Call notes are ready");
    return service.calls > before;
  });
}

void session_bus_row(Fault fault) {
  if (skip_without(::access("/usr/bin/dbus-daemon", X_OK) == 0, "the session bus")) GTEST_SKIP() << "no dbus-daemon";
  const ProgramLoop loop;
  SessionBus bus;
  DbusNotifier notifier;
  if (fault == Fault::Absent) {
    bus.stop();
    // Nothing is shown, and nothing waits for the bus.
    notifier.notify("Voro", "Call notes are ready");
    ASSERT_TRUE(bus.start());
  }
  auto service = std::make_unique<BusService>(bus.address(), kNotifications);
  ASSERT_TRUE(eventually([&] { return service->named.load(); }));
  if (fault == Fault::Hung) {
    // Before the first notification and after one: the notifier gives up, and nothing is shown.
    for (int round = 0; round < 2; ++round) {
      const int before = service->calls;
      {
        const Hang hang(bus.pid());
        notifier.notify("Voro", "Call notes are ready");
      }
      EXPECT_EQ(service->calls, before);
      ASSERT_TRUE(shows(notifier, *service));
    }
  }
  ASSERT_TRUE(shows(notifier, *service));
  if (fault == Fault::Restarted) {
    service.reset();
    bus.stop();
    ASSERT_TRUE(bus.start());
    service = std::make_unique<BusService>(bus.address(), kNotifications);
    ASSERT_TRUE(eventually([&] { return service->named.load(); }));
  }
  // The notifier works with the bus as it is now.
  EXPECT_TRUE(shows(notifier, *service));
}

// ---- The Secret Service: the session's keychain.

// A sign-out probe (keyring_sign_out_probe.cpp, session_restart_probe.cpp) with its standard output read line by
// line and its standard input written.
class SignOutProbe {
 public:
  explicit SignOutProbe(const char* probe = VORO_KEYRING_SIGN_OUT_PROBE) {
    int out[2];
    int in[2];
    if (::pipe(out) != 0 || ::pipe(in) != 0) return;
    std::string program = voro::testing::test_path(probe).string();
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(in[0]);
    output_ = ::fdopen(out[0], "r");
    input_ = ::fdopen(in[1], "w");
  }
  ~SignOutProbe() {
    if (pid_ != 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (output_ != nullptr) std::fclose(output_);
    if (input_ != nullptr) std::fclose(input_);
  }

  // Writes `line` to its standard input.
  void tell(const std::string& line) {
    if (input_ == nullptr) return;
    std::fputs((line + "\n").c_str(), input_);
    std::fflush(input_);
  }
  SignOutProbe(const SignOutProbe&) = delete;
  SignOutProbe& operator=(const SignOutProbe&) = delete;

  // The next line it printed, without its line feed; empty once it ended.
  std::string next_line() {
    char line[512];
    if (output_ == nullptr || std::fgets(line, sizeof line, output_) == nullptr) return {};
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  // Ends it at once, as a crash or a kill does.
  void kill() {
    if (pid_ == 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  // Sends SIGTERM; whether it then exited with status 0 within `limit`.
  bool ends_on_term_within(std::chrono::seconds limit) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    const bool ended = eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
    if (ended) pid_ = 0;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  pid_t pid_ = 0;
  FILE* output_ = nullptr;
  FILE* input_ = nullptr;
};

// The keyring holds the session's write and never answers, as behind an unlock prompt nobody answers. A sign-out
// answers once the keyring has held the write for the limit, signed out in memory and saying the keyring could
// not be cleared; SIGTERM ends the program within the limit, whether it comes during the sign-out or after it.
void secret_service_row(Fault) {
  if (skip_without(::access("/usr/bin/dbus-daemon", X_OK) == 0, "the session bus")) GTEST_SKIP() << "no dbus-daemon";
  // The keyring's own calls give up after 25 s: the program must answer well before that.
  constexpr auto kLimit = client::kKeyringWaitLimit + std::chrono::seconds(10);
  for (const bool during_sign_out : {true, false}) {
    SCOPED_TRACE(during_sign_out ? "SIGTERM during the sign-out" : "SIGTERM after the sign-out");
    SessionBus bus;
    const voro::testing::SilentSecretService keyring(bus.address());
    ASSERT_TRUE(keyring.named());
    SignOutProbe probe;
    ASSERT_EQ(probe.next_line(), "signing out");
    const auto asked = std::chrono::steady_clock::now();
    if (!during_sign_out) {
      EXPECT_EQ(probe.next_line(),
                "signed out: clear session: keychain: Couldn't access platform secure storage: no answer within 5 s");
      EXPECT_LT(std::chrono::steady_clock::now() - asked, kLimit);
    }
    EXPECT_TRUE(probe.ends_on_term_within(kLimit));
  }
}

// ---- The program's start with a service absent or hung before it: the first window shows while the service still
// hangs, nothing is started in its place, and the log says what is off.

using voro::testing::ScopedEnv;

// A keyring of the test's own (the Secret Service) on the session bus at hand, in `home`: unlocked with its
// password, or, with `unlock` false, started as after a reboot whose login did not unlock it, its collections
// (kept in $XDG_DATA_HOME) locked.
class Keyring {
 public:
  static constexpr const char* kDaemon = "/usr/bin/gnome-keyring-daemon";
  static bool available() { return ::access(kDaemon, X_OK) == 0; }

  explicit Keyring(const std::filesystem::path& home, bool unlock = true) {
    const auto password = home / "keyring-password";
    std::ofstream(password) << "keyring-test-password";
    // Started in the foreground with exec, so the process the test holds is the daemon itself.
    daemon_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/bin/sh", "-c",
        unlock ? "exec \"$0\" --foreground --unlock --components=secrets --control-directory=\"$1\" < \"$2\""
               : "exec \"$0\" --foreground --components=secrets --control-directory=\"$1\" < /dev/null",
        kDaemon, home.string(), password.string()});
  }
  pid_t pid() const { return daemon_->pid(); }

  // The daemon owns the Secret Service's name; asked before, the bus would start a keyring of its own.
  static bool named() {
    const auto deadline = std::chrono::steady_clock::now() + kWatchLimit;
    const auto address = session_bus_address();
    GDBusConnection* bus = address ? connect_bus_within(*address, deadline) : nullptr;
    if (bus == nullptr) return false;
    bool owned = false;
    if (GVariant* reply = call_within(bus, {"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                            "NameHasOwner"},
                                      g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), deadline,
                                      nullptr)) {
      gboolean has = FALSE;
      g_variant_get(reply, "(b)", &has);
      owned = has != FALSE;
      g_variant_unref(reply);
    }
    close_bus(bus);
    return owned;
  }

 private:
  std::unique_ptr<ChildProcess> daemon_;
};

// The program, started on a home of its own against a service address nothing answers.
class ProgramRun {
 public:
  ProgramRun() = default;
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  const std::filesystem::path& home() const { return home_.path(); }
  pid_t pid() const { return program_->pid(); }
  void start() {
    program_ = std::make_unique<ChildProcess>(std::vector<std::string>{voro::testing::test_path_text(VORO_PROGRAM)});
  }
  // Quits it as the desktop does; whether it then exited with status 0 within `limit`.
  bool ends_on_term_within(std::chrono::milliseconds limit) { return program_->ends_on_term_within(limit); }
  // A second start of the program ends by itself, having handed over to the running one or not.
  bool second_start_ends() const {
    ChildProcess again({voro::testing::test_path_text(VORO_PROGRAM)});
    return again.succeeded_within(std::chrono::seconds(30));
  }

  // A window of the program is on the screen.
  bool shows_a_window() const {
    auto x = X11Connection::open();
    if (!x) return false;
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(x->display(), x->root(), &root, &parent, &children, &count) == 0) return false;
    bool shown = false;
    for (unsigned i = 0; i < count && !shown; ++i) {
      XWindowAttributes attributes{};
      shown = XGetWindowAttributes(x->display(), children[i], &attributes) != 0 &&
              attributes.map_state == IsViewable && window_pid(*x, children[i]) == program_->pid();
    }
    if (children != nullptr) XFree(children);
    return shown;
  }

  std::string log() const {
    std::ifstream file(home_.path() / "data" / "com.voro.app" / "voro.log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  bool logged(std::string_view line) const { return log().find(line) != std::string::npos; }

  // The launchers of a session or accessibility bus started with the program's home: buses it started of its own.
  std::vector<std::string> buses_started() const {
    std::vector<std::string> started;
    const std::string marker = "HOME=" + home_.path().string();
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::ifstream comm(entry.path() / "comm");
      std::string name;
      if (!std::getline(comm, name) || (name != "dbus-launch" && name != "at-spi-bus-laun")) continue;
      std::ifstream environ_file(entry.path() / "environ");
      const std::string environment((std::istreambuf_iterator<char>(environ_file)), std::istreambuf_iterator<char>());
      if (environment.find(marker + '\0') != std::string::npos) started.push_back(name);
    }
    return started;
  }

 private:
  voro::testing::TempDir home_;
  ScopedEnv home_env_{"HOME", home_.path().string()};
  ScopedEnv data_{"XDG_DATA_HOME", (home_.path() / "data").string()};
  ScopedEnv config_{"XDG_CONFIG_HOME", (home_.path() / "config").string()};
  ScopedEnv cache_{"XDG_CACHE_HOME", (home_.path() / "cache").string()};
  ScopedEnv runtime_{"XDG_RUNTIME_DIR", home_.path().string()};
  ScopedEnv service_{"VORO_API_URL", std::string("http://127.0.0.1:9")};
  std::unique_ptr<ChildProcess> program_;
};

// A session good for an hour, stored where the program looks for it.
void store_session(SecretServiceKeychain& keychain) {
  const auto token = voro::testing::make_test_jwt(
      voro::testing::account_claims(std::chrono::system_clock::now() + std::chrono::hours(1)));
  ASSERT_TRUE(eventually([&] {
    return keychain.write(client::kProductionKeychainService, client::kSessionJwtAccount, token).ok();
  }));
  ASSERT_TRUE(keychain.write(client::kProductionKeychainService, client::kRefreshTokenAccount, "refresh-1"));
}
// The same through a keychain of its own, for a row that does not read the keyring afterwards.
void store_session() {
  SecretServiceKeychain keychain;
  store_session(keychain);
}

// A screen reader's walk of the registry (accessibility_rows.h).
bool screen_reader_available();
bool screen_reader_finds(pid_t pid, std::string_view role, std::string_view name);

void program_start_row(const char* service, Fault fault) {
  if (skip_without(desktop_available() && SoundServerDaemon::available() && Keyring::available(),
                   "the desktop services")) {
    GTEST_SKIP() << "no desktop services installed";
  }
  DesktopSession desktop;
  ASSERT_TRUE(desktop.ready());
  ProgramRun program;
  const std::string_view name(service);
  const bool hung = fault == Fault::Hung;
  std::optional<AccessibilityBus> accessibility;
  std::optional<SoundServerDaemon> sound;
  std::optional<Keyring> keyring;
  std::optional<ScopedEnv> gone;
  std::optional<Hang> hang;
  voro::testing::TempDir nowhere;
  if (name == "AccessibilityBus") {
    if (hung) {
      accessibility.emplace();
      ASSERT_TRUE(accessibility->started());
      hang.emplace(accessibility->bus_pid());
    } else {
      gone.emplace("AT_SPI_BUS_ADDRESS", "unix:path=" + (nowhere.path() / "bus").string());
    }
  } else if (name == "SessionBus") {
    if (hung) {
      hang.emplace(desktop.bus_pid());
    } else {
      gone.emplace("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    }
  } else if (name == "SoundServer") {
    sound.emplace(server_answers);
    ASSERT_TRUE(sound->started());
    if (hung) {
      hang.emplace(sound->pid());
    } else {
      sound->stop();
    }
  } else if (name == "SecretService" && hung) {
    keyring.emplace(program.home());
    ASSERT_TRUE(eventually(Keyring::named));
    SecretServiceKeychain keychain;
    store_session(keychain);
    hang.emplace(keyring->pid());
  }

  program.start();
  EXPECT_TRUE(eventually([&] { return program.shows_a_window(); })) << program.log();
  EXPECT_EQ(program.buses_started(), std::vector<std::string>{});
  if (name == "AccessibilityBus" && hung) {
    EXPECT_TRUE(program.logged("the accessibility bus does not answer"));
    // The bus goes on: the toolkit's bridge joins it without a restart, and a screen reader reads the page.
    if (screen_reader_available()) {
      hang.reset();
      EXPECT_TRUE(eventually([&] { return screen_reader_finds(program.pid(), "heading", "Always be closing."); }))
          << program.log();
    }
  }
  if (name == "SessionBus") {
    EXPECT_TRUE(program.logged(hung ? "the session bus does not answer yet" : "no session bus; running without one"));
  }
  if (keyring) {
    // The keyring answers once it goes on, and the session it holds is taken up without a restart.
    EXPECT_FALSE(program.logged("session restored from keychain"));
    hang.reset();
    EXPECT_TRUE(eventually([&] { return program.logged("session restored from keychain"); })) << program.log();
  }
}

// ---- The session bus restarting under the running program.

// The tray's menu is on the bus under the item `name` registered, with its entries.
bool menu_published(const std::string& name) {
  const auto deadline = std::chrono::steady_clock::now() + kWatchLimit;
  const auto address = session_bus_address();
  GDBusConnection* bus = address ? connect_bus_within(*address, deadline) : nullptr;
  if (bus == nullptr || name.empty()) return false;
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE_STRING_ARRAY);
  bool entries = false;
  if (GVariant* reply = call_within(
          bus, {name.c_str(), "/StatusNotifierItem/Menu", "com.canonical.dbusmenu", "GetLayout"},
          g_variant_new("(iias)", 0, -1, &properties), G_VARIANT_TYPE("(u(ia{sv}av))"), deadline, nullptr)) {
    GVariant* layout = g_variant_get_child_value(reply, 1);
    GVariant* children = g_variant_get_child_value(layout, 2);
    entries = g_variant_n_children(children) > 0;
    g_variant_unref(children);
    g_variant_unref(layout);
    g_variant_unref(reply);
  }
  close_bus(bus);
  return entries;
}

// The session bus restarts while the program runs (with its watcher and keyring, which end with it and come back
// with it): the tray registers with the new watcher, its menu on the new bus; a second start hands over to the
// running program instead of running beside it; and the keychain reaches the keyring on the new bus.
void session_bus_restart_row(const char*, Fault) {
  if (skip_without(desktop_available() && Keyring::available(), "the desktop services")) {
    GTEST_SKIP() << "no desktop services installed";
  }
  DesktopSession desktop;
  ASSERT_TRUE(desktop.ready());
  SessionBus bus;
  ProgramRun program;
  const ProgramLoop loop;
  std::optional<BusService> watcher(std::in_place, bus.address(), kTrayWatcher);
  std::optional<Keyring> keyring(std::in_place, program.home());
  ASSERT_TRUE(eventually([&] { return watcher->named.load() && Keyring::named(); }));
  // The keychain in this process as in the program's: the shared connection made before the keychain's first call.
  session_connection().connection();
  SecretServiceKeychain keychain;
  ASSERT_TRUE(keychain.write(client::kProductionKeychainService, client::kRefreshTokenAccount, "refresh-1"));

  program.start();
  ASSERT_TRUE(eventually([&] { return program.shows_a_window(); })) << program.log();
  ASSERT_TRUE(eventually([&] { return watcher->calls > 0; })) << program.log();
  EXPECT_TRUE(menu_published(watcher->last_argument()));

  watcher.reset();
  keyring.reset();
  bus.stop();
  ASSERT_TRUE(bus.start());
  watcher.emplace(bus.address(), kTrayWatcher);
  keyring.emplace(program.home());
  ASSERT_TRUE(eventually([&] { return watcher->named.load() && Keyring::named(); }));

  EXPECT_TRUE(eventually([&] { return watcher->calls > 0; })) << program.log();
  EXPECT_TRUE(menu_published(watcher->last_argument())) << program.log();
  std::string refused;
  EXPECT_TRUE(eventually([&] {
    auto written = keychain.write(client::kProductionKeychainService, client::kRefreshTokenAccount, "refresh-2");
    if (!written) refused = written.error().message;
    return written.ok();
  })) << refused;
  const auto stored = keychain.read(client::kProductionKeychainService, client::kRefreshTokenAccount);
  EXPECT_TRUE(stored && *stored == std::optional<std::string>("refresh-2"));
  // The running program owns its name again once it is back on the bus: a second start finds it there.
  EXPECT_TRUE(eventually([&] { return program.logged("owning the application's name on the session bus again"); }))
      << program.log();
  EXPECT_TRUE(program.second_start_ends());
  EXPECT_TRUE(program.logged("Voro is already running; handed over to it")) << program.log();
  EXPECT_TRUE(program.shows_a_window());
}

#include "session_bus_start_rows.h"
#include "keychain_sign_out_rows.h"
#include "accessibility_rows.h"

// ---- The table.

struct Row {
  const char* service;
  Fault fault;
  void (*check)(const char* service, Fault fault);
  // "AtStart" for the rows whose fault comes before the program starts, "WhileRunning" for one that comes while it
  // runs.
  const char* when = "";
};

template <void (*Check)(Fault)>
void for_fault(const char*, Fault fault) {
  Check(fault);
}

const Row kRows[] = {
    {"SoundServer", Fault::Absent, for_fault<sound_server_row>},
    {"SoundServer", Fault::Hung, for_fault<sound_server_row>},
    {"SoundServer", Fault::Restarted, for_fault<sound_server_row>},
    {"SoundServer", Fault::Restarted, sound_server_watch_row, "WhileNobodyAsks"},
    {"AccessibilityBus", Fault::Absent, for_fault<accessibility_row>},
    {"AccessibilityBus", Fault::Hung, for_fault<accessibility_row>},
    {"AccessibilityBus", Fault::Restarted, for_fault<accessibility_row>},
    {"AccessibilityHelper", Fault::Restarted, accessibility_helper_killed_row, "KilledWhileDictating"},
    {"AccessibilityHelper", Fault::Hung, accessibility_helper_stopped_row, "StoppedForGoodWhileDictating"},
    {"SessionBus", Fault::Absent, for_fault<session_bus_row>},
    {"SessionBus", Fault::Hung, for_fault<session_bus_row>},
    {"SessionBus", Fault::Restarted, for_fault<session_bus_row>},
    {"SecretService", Fault::Hung, for_fault<secret_service_row>},
    {"SoundServer", Fault::Absent, program_start_row, "AtStart"},
    {"SoundServer", Fault::Hung, program_start_row, "AtStart"},
    {"AccessibilityBus", Fault::Absent, program_start_row, "AtStart"},
    {"AccessibilityBus", Fault::Hung, program_start_row, "AtStart"},
    {"SessionBus", Fault::Absent, program_start_row, "AtStart"},
    {"SessionBus", Fault::Hung, program_start_row, "AtStart"},
    {"SecretService", Fault::Absent, program_start_row, "AtStart"},
    {"SecretService", Fault::Hung, program_start_row, "AtStart"},
    {"SessionBus", Fault::Restarted, session_bus_restart_row, "WhileRunning"},
    {"SessionBus", Fault::Hung, session_bus_slow_start_row, "AtStartThenSignIn"},
    {"SessionBusAutolaunch", Fault::Absent, session_bus_autolaunch_row, "AtStart"},
    {"SoundServer", Fault::Hung, [](const char*, Fault) { page_microphone_while_the_sound_server_hangs("dictation"); }, "WhileDictating"},
    {"SoundServer", Fault::Hung, [](const char*, Fault) { page_microphone_while_the_sound_server_hangs("question"); }, "WhileAskingTheChat"},
    {"SoundServer", Fault::Hung, [](const char*, Fault) { page_microphone_while_the_sound_server_hangs("level"); }, "WhileCheckingTheMicLevel"},
    {"SessionBus", Fault::Absent, sign_out_without_the_bus_row, "DuringSignOutThenQuit"},
    {"SessionBus", Fault::Restarted, sign_out_without_the_bus_row, "DuringSignOut"},
    {"SecretService", Fault::Hung, service_clients_row, "WhileBuildingServiceClients"},
    {"SecretService", Fault::Hung, sign_out_then_end_row, "DuringSignOutThenKillOrQuit"},
    {"SecretService", Fault::Restarted, locked_keyring_start_row, "LockedThenStart"},
    {"SecretService", Fault::Hung, quit_with_keychain_reads_blocked_row, "AtStartThenQuit"},
    {"SessionBus", Fault::Hung, session_bus_back_row, "AtStartPastTheKeychainRetry"},
    {"SecretService", Fault::Restarted, [](const char*, Fault) { sign_out_while_locked(true); }, "LockedDuringSignOutThenUnlocked"},
    {"SecretService", Fault::Restarted, [](const char*, Fault) { sign_out_while_locked(false); }, "LockedDuringSignOutThenQuit"},
    {"SecretService", Fault::Hung, owed_sign_out_across_a_locked_restart_row, "DuringSignOutThenRestartedLocked"},
    {"SecretService", Fault::Restarted, unlock_prompt_answered_late_row, "LockedThenUnlockedPastTheLongestRetry"},
    {"SecretService", Fault::Hung, sign_in_through_the_page_while_hung_row, "DuringSignInThroughThePage"},
    {"SessionBus", Fault::Hung, late_session_bus_screen_reader_row, "AtStartThenAScreenReader"},
};

std::string row_name(const Row& row) {
  constexpr const char* kFaults[] = {"Absent", "Hung", "Restarted"};
  return std::string(row.service) + kFaults[static_cast<int>(row.fault)] + row.when;
}

void PrintTo(const Row& row, std::ostream* out) { *out << row_name(row); }

class ServiceFaultTable : public ::testing::TestWithParam<Row> {};

TEST_P(ServiceFaultTable, TheProgramAnswersWithoutCrashingOrEndingACall) {
  GetParam().check(GetParam().service, GetParam().fault);
}

INSTANTIATE_TEST_SUITE_P(Services, ServiceFaultTable, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& row) { return row_name(row.param); });

}  // namespace
}  // namespace voro::platform::linux_adapter
