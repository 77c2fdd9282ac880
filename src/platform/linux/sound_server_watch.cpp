#include "platform/linux/sound_server_watch.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include <fmt/format.h>

namespace voro::platform::linux_adapter {

// What the loop looks for in the kernel's notices of the socket's folder, and whether it saw it since the last try.
struct SocketWatch {
  std::string name;
  bool made = false;
};

namespace {

using SteadyClock = std::chrono::steady_clock;

// The pause between tries of a server whose socket was just made.
constexpr std::chrono::milliseconds kStartingServerPause{100};

struct Gathering {
  ServerDevices devices;
  int pending = 0;
  bool failed = false;
};

Gathering& gathering(void* userdata) { return *static_cast<Gathering*>(userdata); }

std::string text_or_empty(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

void note_server(pa_context*, const pa_server_info* info, void* userdata) {
  auto& g = gathering(userdata);
  if (info != nullptr) {
    g.devices.default_source = text_or_empty(info->default_source_name);
    g.devices.default_sink = text_or_empty(info->default_sink_name);
  }
  --g.pending;
}

void note_source(pa_context*, const pa_source_info* info, int eol, void* userdata) {
  auto& g = gathering(userdata);
  if (eol < 0) g.failed = true;
  if (eol != 0) {
    --g.pending;
    return;
  }
  g.devices.sources.push_back(
      {text_or_empty(info->name), text_or_empty(info->description), info->monitor_of_sink != PA_INVALID_INDEX});
}

void note_sink(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
  auto& g = gathering(userdata);
  if (eol < 0) g.failed = true;
  if (eol != 0) {
    --g.pending;
    return;
  }
  g.devices.sinks.push_back({text_or_empty(info->name), text_or_empty(info->description),
                             text_or_empty(info->monitor_source_name), info->sample_spec});
}

void track(pa_operation* operation, Gathering& g) {
  if (operation == nullptr) {
    g.failed = true;
    return;
  }
  ++g.pending;
  pa_operation_unref(operation);
}

std::string no_answer_text(std::chrono::milliseconds limit) {
  return fmt::format("the sound server did not answer within {} ms", limit.count());
}

// What became of the attempt: no server to talk to answers at once, which is not a wait that ran out.
std::string not_connected_text(const ConnectFailure& failure, std::chrono::milliseconds limit) {
  if (!failure.refused) return no_answer_text(limit);
  return fmt::format("could not connect to the sound server ({}); check that it is running", *failure.refused);
}

// Runs one round of a connection's loop until the deadline; false when the deadline passed or the asking stops.
using Turn = std::function<bool(SteadyClock::time_point deadline)>;

// Asks for the defaults, inputs and outputs on a ready connection and turns its loop until all are answered.
Result<ServerDevices, std::string> ask_devices(pa_context* context, std::chrono::milliseconds limit,
                                               const Turn& turn) {
  const auto deadline = SteadyClock::now() + limit;
  Gathering g;
  track(pa_context_get_server_info(context, note_server, &g), g);
  track(pa_context_get_source_info_list(context, note_source, &g), g);
  track(pa_context_get_sink_info_list(context, note_sink, &g), g);
  while (g.pending > 0 && !g.failed) {
    // A connection that ends drops its questions without answering them.
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
      return err(std::string("the sound server closed the connection before it listed the devices"));
    }
    if (!turn(deadline)) return err(no_answer_text(limit));
  }
  if (g.failed) return err(fmt::format("the sound server refused the device list: {}",
                                       pa_strerror(pa_context_errno(context))));
  return std::move(g.devices);
}

void note_change(pa_context*, pa_subscription_event_type_t, std::uint32_t, void* userdata) {
  *static_cast<bool*>(userdata) = true;
}

// Only wakes the loop; the thread sees the stop request itself between two rounds.
void on_stop(pa_mainloop_api*, pa_io_event*, int, pa_io_event_flags_t, void*) {}

void on_retry_now(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* userdata) {
  eventfd_t count = 0;
  ::eventfd_read(fd, &count);
  *static_cast<bool*>(userdata) = true;
}

// The local socket the sound library connects to, where the server names one: the first local address of
// PULSE_SERVER, else the runtime folder's. None for a server named only over the network.
std::optional<std::filesystem::path> server_socket() {
  if (const char* named = std::getenv("PULSE_SERVER"); named != nullptr && *named != '\0') {
    std::string_view rest(named);
    while (!rest.empty()) {
      const auto space = rest.find(' ');
      std::string_view address = rest.substr(0, space);
      rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
      if (address.starts_with("unix:")) address.remove_prefix(5);
      if (address.starts_with('/')) return std::filesystem::path(address);
    }
    return std::nullopt;
  }
  if (const char* runtime = std::getenv("PULSE_RUNTIME_PATH"); runtime != nullptr && *runtime != '\0') {
    return std::filesystem::path(runtime) / "native";
  }
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
    return std::filesystem::path(runtime) / "pulse" / "native";
  }
  return std::nullopt;
}

void on_socket_folder(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* userdata) {
  auto& watch = *static_cast<SocketWatch*>(userdata);
  alignas(inotify_event) std::array<char, 4096> buffer{};
  for (;;) {
    const auto got = ::read(fd, buffer.data(), buffer.size());
    if (got <= 0) return;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
      if (event->len > 0 && watch.name == event->name) watch.made = true;
      at += sizeof(inotify_event) + event->len;
    }
  }
}

}  // namespace

Result<ServerDevices, std::string> read_devices(std::chrono::milliseconds limit) {
  auto connection = connect_sound_server("Voro", SteadyClock::now() + limit);
  if (!connection) return err(not_connected_text(connection.error(), limit));
  pa_mainloop* loop = (*connection)->loop.get();
  return ask_devices((*connection)->context.get(), limit,
                     [loop](SteadyClock::time_point deadline) { return iterate_until(loop, deadline); });
}

SoundServerWatch::SoundServerWatch(std::chrono::milliseconds limit, RetryDelays retry)
    : limit_(limit),
      retry_(retry),
      stop_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      retry_now_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      loop_(pa_mainloop_new()),
      first_answer_due_(SteadyClock::now() + limit),
      last_(err(std::string("the sound server has not answered yet"))) {
  if (!loop_ || stop_fd_ < 0 || retry_now_fd_ < 0) return;
  pa_mainloop_api* api = pa_mainloop_get_api(loop_.get());
  api->io_new(api, stop_fd_, PA_IO_EVENT_INPUT, on_stop, nullptr);
  api->io_new(api, retry_now_fd_, PA_IO_EVENT_INPUT, on_retry_now, &retry_now_);
  watch_socket_folder();
  thread_ = std::thread([this] { run(); });
}

SoundServerWatch::~SoundServerWatch() {
  stopping_ = true;
  if (thread_.joinable()) {
    ::eventfd_write(stop_fd_, 1);
    thread_.join();
  }
  loop_.reset();
  if (stop_fd_ >= 0) ::close(stop_fd_);
  if (retry_now_fd_ >= 0) ::close(retry_now_fd_);
  if (socket_folder_fd_ >= 0) ::close(socket_folder_fd_);
}

void SoundServerWatch::watch_socket_folder() {
  const auto socket = server_socket();
  if (!socket || !socket->has_parent_path()) return;
  socket_folder_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // A folder that is not there, or a system without the kernel's notices, leaves the delays between tries alone.
  if (socket_folder_fd_ < 0) return;
  if (::inotify_add_watch(socket_folder_fd_, socket->parent_path().c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
    ::close(std::exchange(socket_folder_fd_, -1));
    return;
  }
  socket_watch_ = std::make_unique<SocketWatch>(SocketWatch{socket->filename().string()});
  pa_mainloop_api* api = pa_mainloop_get_api(loop_.get());
  api->io_new(api, socket_folder_fd_, PA_IO_EVENT_INPUT, on_socket_folder, socket_watch_.get());
}

Result<ServerDevices, std::string> SoundServerWatch::devices() const {
  std::unique_lock lock(mutex_);
  first_answer_.wait_until(lock, first_answer_due_, [this] { return answered_; });
  if (!last_ && retry_now_fd_ >= 0) ::eventfd_write(retry_now_fd_, 1);
  return last_;
}

void SoundServerWatch::publish(Result<ServerDevices, std::string> answer) {
  {
    std::lock_guard lock(mutex_);
    last_ = std::move(answer);
    answered_ = true;
  }
  first_answer_.notify_all();
}

void SoundServerWatch::run() {
  // Named so a count of wake-ups per thread shows what this one costs at rest.
  pthread_setname_np(pthread_self(), "voro-sound-srv");
  auto delay = retry_.first;
  // When the server's socket was last made. A socket made while a try is under way may be a server that try just
  // missed; one just made may not take connections yet: while a server may still be starting, it is tried again
  // after a short pause.
  std::optional<SteadyClock::time_point> socket_made_at;
  const auto note_socket = [&] {
    if (!socket_watch_ || !std::exchange(socket_watch_->made, false)) return false;
    socket_made_at = SteadyClock::now();
    return true;
  };
  while (!stopping_) {
    note_socket();
    // A server that answered and then went away is tried again at once, so one that restarts is found without a
    // delay; one that is gone fails at once, and the delays begin.
    if (follow_server()) {
      delay = retry_.first;
      continue;
    }
    // A request that came in while the try was under way was answered by it.
    retry_now_ = false;
    const auto now = SteadyClock::now();
    const bool starting = socket_made_at && now - *socket_made_at < limit_;
    const auto until = now + (starting ? kStartingServerPause : delay);
    bool made = note_socket();
    while (!retry_now_ && !made && turn(until)) made = note_socket();
    delay = starting || made ? retry_.first : std::min(delay * 2, retry_.longest);
  }
}

bool SoundServerWatch::turn(std::chrono::steady_clock::time_point deadline) {
  return !stopping_ && iterate_until(loop_.get(), deadline) && !stopping_;
}

bool SoundServerWatch::follow_server() {
  pa_mainloop* loop = loop_.get();
  // Declared before the context, which is released first: its callbacks only run inside the loop.
  bool changed = false;
  const auto deadline = SteadyClock::now() + limit_;
  const auto connected = connect_context(loop, "Voro", [this, deadline] { return turn(deadline); });
  if (!connected) {
    publish(err(not_connected_text(connected.error(), limit_)));
    return false;
  }
  const auto& context = *connected;
  pa_context_set_subscribe_callback(context.get(), note_change, &changed);
  const auto changes = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK |
                                                           PA_SUBSCRIPTION_MASK_SOURCE);
  if (auto* operation = pa_context_subscribe(context.get(), changes, nullptr, nullptr)) pa_operation_unref(operation);
  bool answered = false;
  for (;;) {
    // Cleared before asking, so a change that comes in while the answer is gathered is asked about again.
    changed = false;
    auto answer = ask_devices(context.get(), limit_, [this](SteadyClock::time_point until) { return turn(until); });
    const bool ok = answer.ok();
    publish(std::move(answer));
    if (!ok) return answered;
    answered = true;
    // No time limit here: the thread sleeps until the server reports a change, goes away, or the watch stops.
    while (!changed) {
      if (stopping_ || pa_mainloop_iterate(loop, 1, nullptr) < 0 || stopping_ ||
          !PA_CONTEXT_IS_GOOD(pa_context_get_state(context.get()))) {
        return true;
      }
    }
  }
}

}  // namespace voro::platform::linux_adapter
