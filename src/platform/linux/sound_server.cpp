#include "platform/linux/sound_server.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <string_view>

#include "platform/linux/pulse_loop.h"

namespace voro::platform::linux_adapter {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kFirstRetry{1000};
constexpr std::chrono::milliseconds kLongestRetry{8000};

// What the four queries gather before the snapshot is put together.
struct Gathered {
  int pending = 0;
  bool failed = false;
  std::string default_source;
  std::map<std::uint32_t, bool> source_is_monitor;           // by source index
  std::map<std::string, bool> source_running;                // by source name
  std::vector<std::pair<std::uint32_t, AudioStream>> inputs;  // with the source each reads from
  std::vector<AudioStream> outputs;
};

std::string property(const pa_proplist* properties, const char* key) {
  const char* value = pa_proplist_gets(properties, key);
  return value != nullptr ? std::string(value) : std::string();
}

AudioStream stream_from(const pa_proplist* properties, bool corked) {
  AudioStream stream;
  const auto pid_text = property(properties, PA_PROP_APPLICATION_PROCESS_ID);
  std::int32_t pid = 0;
  const auto [end, ec] = std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
  if (ec == std::errc{} && end == pid_text.data() + pid_text.size() && pid > 0) stream.pid = pid;
  stream.binary = property(properties, PA_PROP_APPLICATION_PROCESS_BINARY);
  stream.app_name = property(properties, PA_PROP_APPLICATION_NAME);
  stream.active = !corked;
  return stream;
}

Gathered& gathered(void* userdata) { return *static_cast<Gathered*>(userdata); }

void on_server(pa_context*, const pa_server_info* info, void* userdata) {
  auto& g = gathered(userdata);
  if (info != nullptr && info->default_source_name != nullptr) g.default_source = info->default_source_name;
  --g.pending;
}

void on_source(pa_context*, const pa_source_info* info, int eol, void* userdata) {
  auto& g = gathered(userdata);
  if (eol < 0) g.failed = true;
  if (eol != 0) {
    --g.pending;
    return;
  }
  g.source_is_monitor[info->index] = info->monitor_of_sink != PA_INVALID_INDEX;
  if (info->name != nullptr) g.source_running[info->name] = info->state == PA_SOURCE_RUNNING;
}

void on_source_output(pa_context*, const pa_source_output_info* info, int eol, void* userdata) {
  auto& g = gathered(userdata);
  if (eol < 0) g.failed = true;
  if (eol != 0) {
    --g.pending;
    return;
  }
  g.inputs.emplace_back(info->source, stream_from(info->proplist, info->corked != 0));
}

void on_sink_input(pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
  auto& g = gathered(userdata);
  if (eol < 0) g.failed = true;
  if (eol != 0) {
    --g.pending;
    return;
  }
  g.outputs.push_back(stream_from(info->proplist, info->corked != 0));
}

void track(pa_operation* operation, Gathered& g) {
  if (operation == nullptr) {
    g.failed = true;
    return;
  }
  ++g.pending;
  pa_operation_unref(operation);
}

// Asks for the defaults, inputs and outputs and their streams on a ready connection; none when the server does not
// answer them all before the deadline.
std::optional<SoundServerSnapshot> ask(PulseConnection& connection, SteadyClock::time_point deadline) {
  // Declared before the loop runs: callbacks only run inside it, which ends before this does.
  Gathered g;
  pa_context* context = connection.context.get();
  track(pa_context_get_server_info(context, on_server, &g), g);
  track(pa_context_get_source_info_list(context, on_source, &g), g);
  track(pa_context_get_source_output_info_list(context, on_source_output, &g), g);
  track(pa_context_get_sink_input_info_list(context, on_sink_input, &g), g);
  while (g.pending > 0 && !g.failed) {
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) return std::nullopt;
    if (!iterate_until(connection.loop.get(), deadline)) return std::nullopt;
  }
  if (g.failed) return std::nullopt;

  SoundServerSnapshot snapshot;
  for (auto& [source, stream] : g.inputs) {
    const auto monitor = g.source_is_monitor.find(source);
    // A stream reading an output's monitor records what is played, not a microphone.
    if (monitor != g.source_is_monitor.end() && monitor->second) continue;
    snapshot.recordings.push_back(std::move(stream));
  }
  snapshot.playbacks = std::move(g.outputs);
  if (const auto running = g.source_running.find(g.default_source); running != g.source_running.end()) {
    snapshot.default_input_running = running->second;
  }
  return snapshot;
}

void on_change(pa_context*, pa_subscription_event_type_t, std::uint32_t, void* userdata) {
  *static_cast<bool*>(userdata) = true;
}

void on_subscribed(pa_context*, int success, void* userdata) { *static_cast<bool*>(userdata) = success != 0; }

}  // namespace

SoundServerReader::SoundServerReader(const Clock& clock) : clock_(clock), retry_delay_(kFirstRetry) {}
SoundServerReader::~SoundServerReader() = default;

std::optional<SoundServerSnapshot> SoundServerReader::read(std::chrono::milliseconds limit) {
  const auto deadline = SteadyClock::now() + limit;
  if (connection_) {
    // Takes in what the server said since the last look, without waiting for more.
    while (pa_mainloop_iterate(connection_->loop.get(), 0, nullptr) > 0) {
    }
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(connection_->context.get()))) connection_.reset();
  }
  if (!connection_) {
    const auto now = clock_.now();
    if (now < next_try_) return std::nullopt;
    auto connection = connect_sound_server("Voro call detection", deadline);
    if (!connection) {
      next_try_ = now + retry_delay_;
      retry_delay_ = std::min(retry_delay_ * 2, kLongestRetry);
      return std::nullopt;
    }
    retry_delay_ = kFirstRetry;
    connection_ = std::move(*connection);
    changed_ = true;
    follows_changes_ = false;
    pa_context* context = connection_->context.get();
    pa_context_set_subscribe_callback(context, on_change, &changed_);
    const auto changes = static_cast<pa_subscription_mask_t>(
        PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT |
        PA_SUBSCRIPTION_MASK_SINK_INPUT);
    if (auto* operation = pa_context_subscribe(context, changes, on_subscribed, &follows_changes_)) {
      pa_operation_unref(operation);
    }
  }
  if (!changed_ && follows_changes_ && last_) return last_;
  // Cleared before asking, so a change reported while the answer is gathered is asked about at the next look.
  changed_ = false;
  last_ = ask(*connection_, deadline);
  if (!last_) connection_.reset();
  return last_;
}

std::optional<SoundServerSnapshot> read_sound_server(std::chrono::milliseconds limit) {
  return SoundServerReader().read(limit);
}

}  // namespace voro::platform::linux_adapter
