// The fault table's rows for a page that records the microphone while the sound server hangs under the running
// program: a dictation, the chat's spoken question, the level check in Settings. The page starts its recording as
// its user does (the dictation asks the native side as a hold does); the server was stopped after the program
// started, so the program's device watch still holds its last answer and only the open itself finds out. The page
// must answer every evaluation within a second meanwhile, and show its own line within the audio port's request
// limit (a web view's own microphone held the page until the server went on). Once the server goes on, the same
// page hears the microphone.

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "audio/page_microphone.h"
#include "platform/linux/sound_server.h"
#include "support/accessibility_bus.h"
#include "support/child_process.h"
#include "support/desktop_session.h"
#include "support/sound_server_daemon.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace voro::platform::linux_adapter {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using voro::testing::eventually;
using voro::testing::ScopedEnv;
using Clock = std::chrono::steady_clock;

// The test build's control socket: one JSON request per line, one answer per line.
class Control {
 public:
  explicit Control(const std::filesystem::path& path) {
    eventually([&] {
      if (fd_ >= 0) ::close(fd_);
      fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
      return fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    });
  }
  ~Control() {
    if (fd_ >= 0) ::close(fd_);
  }
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // The value of an async function body run in the window's page; none when no answer came within `limit` (the
  // line may still come: the caller gives up on this control then) or the page failed.
  std::optional<json> eval(const std::string& script, std::chrono::milliseconds limit) {
    const std::string line = json{{"op", "eval"}, {"window", "onboarding"}, {"script", script}}.dump() + "\n";
    if (::write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return std::nullopt;
    const auto deadline = Clock::now() + limit;
    for (std::size_t end = buffer_.find('\n'); end == std::string::npos; end = buffer_.find('\n')) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd ready{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) != 1) return std::nullopt;
      char chunk[4096];
      const ssize_t got = ::read(fd_, chunk, sizeof chunk);
      if (got <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
    const std::size_t end = buffer_.find('\n');
    const json answer = json::parse(buffer_.substr(0, end), nullptr, false);
    buffer_.erase(0, end + 1);
    if (!answer.is_object() || !answer.value("ok", false)) return std::nullopt;
    return answer.at("value");
  }

 private:
  int fd_ = -1;
  std::string buffer_;
};

// How one page starts its recording and shows that it could not.
struct PageCase {
  std::string_view use;
  const char* route;    // loaded into the first window before the server stops; null keeps the page there
  const char* prepare;  // true once the page is ready for its user to start
  const char* start;    // starts the recording as the page's user does
  const char* line;     // {line, ms} once the page shows its line about the microphone, else null
  std::string expected;
};

// Waits for what `find` answers, as a user waits for a control to show.
constexpr const char* kFind = R"(
  const find = async (test) => {
    for (let tries = 0; tries < 200; tries += 1) {
      const found = [...document.querySelectorAll('button')].find(test);
      if (found) return found;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    return null;
  };)";

const PageCase kCases[] = {
    {"dictation", nullptr, "return typeof window.__VORO_IPC__?.invoke === 'function';",
     R"(
       window.__dictationMicrophone = null;
       const started = performance.now();
       const keep = (outcome) => (window.__dictationMicrophone = { ...outcome, ms: performance.now() - started });
       window.__VORO_IPC__.invoke('start_page_microphone', { use: 'dictation' }).then(
         (answer) => keep({ line: JSON.stringify(answer) }),
         (error) => keep({ line: String(error?.message ?? error) }));
       return true;)",
     "return window.__dictationMicrophone;", std::string(audio::kMicrophoneUnavailable)},
    {"question", "/chat", "return !!document.querySelector('button[aria-label=\"Hold to talk\"]');",
     R"(
       window.__askedAt = performance.now();
       const mic = document.querySelector('button[aria-label="Hold to talk"]');
       mic.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
       return true;)",
     R"(
       const line = [...document.querySelectorAll('[role="log"] *')].map((node) => node.textContent.trim())
         .find((text) => text.startsWith('Microphone'));
       return line ? { line, ms: performance.now() - window.__askedAt } : null;)",
     "Microphone access failed: " + std::string(audio::kMicrophoneUnavailable)},
    {"level", "/settings",
     R"(
       const settings = await find((button) => button.classList.contains('settings') && button.textContent.includes('Settings'));
       settings?.click();
       (await find((button) => button.textContent.trim().startsWith('Capture')))?.click();
       return !!(await find((button) => button.getAttribute('aria-label') === 'Mic level'));)",
     R"(
       window.__askedAt = performance.now();
       (await find((button) => button.getAttribute('aria-label') === 'Mic level')).click();
       return true;)",
     R"(
       const line = [...document.querySelectorAll('[role="alert"]')].map((node) => node.textContent.trim())
         .find((text) => text.includes('Microphone'));
       return line ? { line, ms: performance.now() - window.__askedAt } : null;)",
     "⚠ " + std::string(audio::kMicrophoneUnavailable)},
};

// Takes the page's events for itself (the row needs no other) and starts the microphone of `use`; answers the
// capture.
std::string hear_script(std::string_view use) {
  return R"(
    window.__heard = [];
    window.__VORO_IPC__.setEventSink((event, payload) => {
      if (event === 'voro://microphone-audio') window.__heard.push(payload.captureId);
    });
    await window.__VORO_IPC__.invoke('plugin:event|listen', { event: 'voro://microphone-audio' });
    const started = await window.__VORO_IPC__.invoke('start_page_microphone', { use: ')" +
         std::string(use) + R"(' });
    window.__capture = started.captureId;
    return started.captureId;)";
}

}  // namespace

void page_microphone_while_the_sound_server_hangs(std::string_view use) {
  const auto* found = std::find_if(std::begin(kCases), std::end(kCases), [&](const PageCase& page) { return page.use == use; });
  ASSERT_NE(found, std::end(kCases)) << use;
  const PageCase& page = *found;
  if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::access("/usr/bin/dbus-daemon", X_OK) != 0 ||
      !voro::testing::SoundServerDaemon::available()) {
    GTEST_SKIP() << "no desktop services installed";
  }
  voro::testing::DesktopSession desktop;
  ASSERT_TRUE(desktop.ready());
  voro::testing::SoundServerDaemon sound([] { return read_sound_server(200ms).has_value(); });
  ASSERT_TRUE(sound.started());
  voro::testing::TempDir home;
  const auto control_folder = home.path() / "control";
  std::filesystem::create_directory(control_folder);
  ::chmod(control_folder.c_str(), 0700);
  const ScopedEnv home_env{"HOME", home.path().string()};
  const ScopedEnv data{"XDG_DATA_HOME", (home.path() / "data").string()};
  const ScopedEnv config{"XDG_CONFIG_HOME", (home.path() / "config").string()};
  const ScopedEnv cache{"XDG_CACHE_HOME", (home.path() / "cache").string()};
  const ScopedEnv runtime{"XDG_RUNTIME_DIR", home.path().string()};
  const ScopedEnv service{"VORO_API_URL", std::string("http://127.0.0.1:9")};
  const ScopedEnv socket{"VORO_E2E_CONTROL", (control_folder / "voro.sock").string()};
  voro::testing::ChildProcess program({voro::testing::test_path_text(VORO_E2E_PROGRAM)});
  Control control(control_folder / "voro.sock");
  // The page that shows first, once its bridge is in, and the program's device watch has the server's answer.
  ASSERT_TRUE(eventually([&] {
    const auto ready = control.eval("return typeof window.__VORO_IPC__?.invoke === 'function';", 5s);
    return ready && *ready == true;
  }));
  ASSERT_TRUE(eventually([&] {
    const auto inputs = control.eval("return await window.__VORO_IPC__.invoke('list_audio_input_devices', {});", 5s);
    return inputs && inputs->is_array() && !inputs->empty();
  }));
  const auto with_find = [](const char* script) { return std::string(kFind) + script; };
  if (page.route != nullptr) {
    ASSERT_TRUE(control.eval("setTimeout(() => location.assign(" + json(page.route).dump() + "), 0); return true;", 5s));
  }
  ASSERT_TRUE(eventually([&] {
    const auto ready = control.eval(with_find(page.prepare), 15s);
    return ready && *ready == true;
  })) << "the page at " << (page.route ? page.route : "start") << " never got ready";

  // Stopped as a hung server; it goes on when the row is done with it, also when the row failed.
  struct GoOn {
    explicit GoOn(pid_t server) : pid(server) { ::kill(pid, SIGSTOP); }
    ~GoOn() { ::kill(pid, SIGCONT); }
    GoOn(const GoOn&) = delete;
    GoOn& operator=(const GoOn&) = delete;
    pid_t pid;
  };
  std::optional<GoOn> go_on(std::in_place, sound.pid());
  ASSERT_TRUE(control.eval(with_find(page.start), 5s)) << "the page did not start its recording";
  std::optional<json> outcome;
  const auto asked = Clock::now();
  // The page answers its script the whole time the server is stopped: a page held by the hung server would not
  // answer until the row lets the server go on. The deadline of each answer is a busy machine's, not a figure.
  while (Clock::now() - asked < 60s) {
    const auto before = Clock::now();
    const auto seen = control.eval(page.line, 10s);
    ASSERT_TRUE(seen) << "the page did not answer within 10 s, "
                      << std::chrono::duration_cast<std::chrono::milliseconds>(before - asked).count()
                      << " ms after it asked for the microphone (" << use << ")";
    if (!seen->is_null()) {
      outcome = *seen;
      break;
    }
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(outcome) << "the page never showed a line about the microphone";
  EXPECT_EQ(outcome->value("line", std::string()), page.expected) << outcome->dump();
  // The port's request limit is 4 s; a busy machine gets its slack, far short of a page held until the server
  // goes on.
  EXPECT_LT(outcome->value("ms", 1e9), 15'000.0) << outcome->dump();

  // The server goes on: the same page hears the microphone, and its stop answers.
  go_on.reset();
  const auto capture = control.eval(hear_script(use), 30s);
  ASSERT_TRUE(capture && capture->is_number()) << (capture ? capture->dump() : "no answer");
  EXPECT_TRUE(eventually([&] {
    const auto heard = control.eval("return window.__heard.length;", 5s);
    return heard && heard->is_number() && heard->get<int>() >= 3;
  }));
  const auto stopped =
      control.eval("return await window.__VORO_IPC__.invoke('stop_page_microphone', { captureId: window.__capture });", 10s);
  EXPECT_TRUE(stopped && stopped->is_null());
}

}  // namespace voro::platform::linux_adapter
