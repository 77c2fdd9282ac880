#include "platform/linux/sound_server_watch.h"

#include <fmt/format.h>

#include "platform/linux/pulse_loop.h"

namespace voro::platform::linux_adapter {
namespace {

using SteadyClock = std::chrono::steady_clock;

struct Gathering {
  ServerDevices devices;
  int pending = 0;
  bool failed = false;
};

Gathering& gathering(void* userdata) { return *static_cast<Gathering*>(userdata); }

std::string text_or_empty(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

void on_server(pa_context*, const pa_server_info* info, void* userdata) {
  auto& g = gathering(userdata);
  if (info != nullptr) {
    g.devices.default_source = text_or_empty(info->default_source_name);
    g.devices.default_sink = text_or_empty(info->default_sink_name);
  }
  --g.pending;
}

void on_source(pa_context*, const pa_source_info* info, int eol, void* userdata) {
  auto& g = gathering(userdata);
  if (eol < 0) g.failed = true;
  if (eol != 0) {
    --g.pending;
    return;
  }
  g.devices.sources.push_back(
      {text_or_empty(info->name), text_or_empty(info->description), info->monitor_of_sink != PA_INVALID_INDEX});
}

void on_sink(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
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

}  // namespace

Result<ServerDevices, std::string> read_devices(std::chrono::milliseconds limit) {
  const auto deadline = SteadyClock::now() + limit;
  // Declared before the connection: callbacks only run inside its loop, which is released first.
  Gathering g;
  auto connection = connect_sound_server("Voro", deadline);
  if (!connection) return err(no_answer_text(limit));
  pa_context* context = connection->context.get();
  track(pa_context_get_server_info(context, on_server, &g), g);
  track(pa_context_get_source_info_list(context, on_source, &g), g);
  track(pa_context_get_sink_info_list(context, on_sink, &g), g);
  while (g.pending > 0 && !g.failed) {
    if (!iterate_until(connection->loop.get(), deadline)) return err(no_answer_text(limit));
  }
  if (g.failed) return err(fmt::format("the sound server refused the device list: {}",
                                       pa_strerror(pa_context_errno(context))));
  return std::move(g.devices);
}

SoundServerWatch::SoundServerWatch(std::chrono::milliseconds limit, std::chrono::milliseconds interval)
    : last_(err(std::string("the sound server has not answered yet"))),
      thread_([this, limit, interval] { run(limit, interval); }) {}

SoundServerWatch::~SoundServerWatch() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_requested_.notify_all();
  thread_.join();
}

Result<ServerDevices, std::string> SoundServerWatch::devices() const {
  std::lock_guard lock(mutex_);
  return last_;
}

void SoundServerWatch::run(std::chrono::milliseconds limit, std::chrono::milliseconds interval) {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    auto answer = read_devices(limit);
    lock.lock();
    last_ = std::move(answer);
    stop_requested_.wait_for(lock, interval, [this] { return stopping_; });
  }
}

}  // namespace voro::platform::linux_adapter
