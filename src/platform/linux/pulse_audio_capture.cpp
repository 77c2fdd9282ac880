#include "platform/linux/pulse_audio_capture.h"

#include <pulse/pulseaudio.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string_view>

#include <fmt/format.h>

#include "platform/linux/sound_server_watch.h"

namespace voro::platform::linux_adapter {
namespace {

using SteadyClock = std::chrono::steady_clock;

const SinkEntry* find_sink(const ServerDevices& devices, std::string_view name) {
  for (const auto& sink : devices.sinks) {
    if (sink.name == name) return &sink;
  }
  return nullptr;
}

std::string display_name(const SourceEntry& source) {
  return source.description.empty() ? source.name : source.description;
}

// What to record from, at which format.
struct RecordPlan {
  std::string source;
  pa_sample_spec sample_format{};
};

Result<RecordPlan, std::string> plan_record(const CaptureRequest& request, std::chrono::milliseconds limit) {
  RecordPlan plan;
  plan.sample_format.format = PA_SAMPLE_FLOAT32NE;
  plan.sample_format.rate = request.sample_rate;
  plan.sample_format.channels = static_cast<std::uint8_t>(request.channels);
  if (request.kind == CaptureSourceKind::Microphone) {
    plan.source = request.device_id;
    return plan;
  }
  auto devices = read_devices(limit);
  if (!devices) return err(std::move(devices.error()));
  if (request.kind == CaptureSourceKind::SystemAudio) {
    // What the machine plays is what its chosen output plays: that output's monitor while it exists.
    const SinkEntry* sink = find_sink(*devices, request.device_id);
    if (sink == nullptr) sink = find_sink(*devices, devices->default_sink);
    if (sink == nullptr || sink->monitor_source.empty()) return err(std::string("no default output device"));
    plan.source = sink->monitor_source;
    return plan;
  }
  const SinkEntry* sink = find_sink(*devices, request.device_id);
  if (sink == nullptr || sink->monitor_source.empty()) {
    return err(fmt::format("the output device {} is not available", request.device_id));
  }
  plan.source = sink->monitor_source;
  plan.sample_format.rate = sink->sample_format.rate;  // the output's own rate: nothing is resampled on the server's side
  return plan;
}

// One record stream with its own connection and loop thread.
class PulseRecordStream final : public AudioCaptureStream {
 public:
  explicit PulseRecordStream(AudioCaptureSink& sink) : sink_(sink) {}

  ~PulseRecordStream() override {
    (void)stop();
    if (stream_ != nullptr) pa_stream_unref(stream_);
    if (context_ != nullptr) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    if (loop_ != nullptr) pa_threaded_mainloop_free(loop_);
  }
  PulseRecordStream(const PulseRecordStream&) = delete;
  PulseRecordStream& operator=(const PulseRecordStream&) = delete;

  Result<void, std::string> open(const RecordPlan& plan, std::chrono::milliseconds limit) {
    const auto deadline = SteadyClock::now() + limit;
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) return err(std::string("the sound server loop could not be created"));
    // The application name and our process id mark these streams as the program's own for call detection.
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Voro");
    if (context_ == nullptr) return err(std::string("the sound server connection could not be created"));
    pa_context_set_state_callback(context_, on_context_state, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      return err(fmt::format("sound server unavailable: {}", pa_strerror(pa_context_errno(context_))));
    }
    if (pa_threaded_mainloop_start(loop_) < 0) return err(std::string("the sound server loop could not start"));
    loop_running_ = true;
    if (auto ready = wait_until_settled(deadline, [this] { return context_settled(); }); !ready) return ready;

    {
      Locked lock(loop_);
      if (pa_context_get_state(context_) != PA_CONTEXT_READY) {
        return err(fmt::format("sound server unavailable: {}", pa_strerror(pa_context_errno(context_))));
      }
      format_ = CaptureFormat{plan.sample_format.rate, plan.sample_format.channels, SampleEncoding::Float32, false};
      stream_ = pa_stream_new(context_, "Voro capture", &plan.sample_format, nullptr);
      if (stream_ == nullptr) {
        return err(fmt::format("the sound server refused the stream: {}", pa_strerror(pa_context_errno(context_))));
      }
      pa_stream_set_state_callback(stream_, on_stream_state, this);
      pa_stream_set_read_callback(stream_, on_read, this);
      pa_buffer_attr attributes{};
      attributes.maxlength = static_cast<std::uint32_t>(-1);
      attributes.tlength = static_cast<std::uint32_t>(-1);
      attributes.prebuf = static_cast<std::uint32_t>(-1);
      attributes.minreq = static_cast<std::uint32_t>(-1);
      attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragment.count(), &plan.sample_format));
      const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
      if (pa_stream_connect_record(stream_, plan.source.c_str(), &attributes, flags) < 0) {
        return err(fmt::format("{}: {}", plan.source, pa_strerror(pa_context_errno(context_))));
      }
    }
    if (auto ready = wait_until_settled(deadline, [this] { return stream_settled(); }); !ready) return ready;
    Locked lock(loop_);
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
      return err(fmt::format("{}: {}", plan.source, pa_strerror(pa_context_errno(context_))));
    }
    running_ = true;
    return {};
  }

  CaptureFormat format() const override { return format_; }
  bool ended() const override { return ended_; }

  // After this returns the sink is never called again. Waits for a delivery in progress to return.
  Result<void, std::string> stop() override {
    if (!loop_running_) return {};
    {
      Locked lock(loop_);
      stopping_ = true;
      if (stream_ != nullptr && PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
    }
    pa_threaded_mainloop_stop(loop_);
    loop_running_ = false;
    return {};
  }

 private:
  static constexpr std::chrono::microseconds kFragment{20000};

  struct Locked {
    explicit Locked(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~Locked() { pa_threaded_mainloop_unlock(loop_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    pa_threaded_mainloop* loop_;
  };

  static PulseRecordStream& from(void* userdata) { return *static_cast<PulseRecordStream*>(userdata); }

  // State changes arrive on the loop thread; the opening thread waits for them with its own deadline.
  void note_change() {
    {
      std::lock_guard lock(changes_mutex_);
      ++changes_;
    }
    changed_.notify_all();
  }
  // A connection or stream that fails or closes while running is a stream that ended: the sound server went away
  // (or restarted), or the recorded device did. Its owner learns of it at once rather than by missing audio.
  static void on_context_state(pa_context* context, void* userdata) {
    auto& self = from(userdata);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) self.note_ended();
    self.note_change();
  }
  static void on_stream_state(pa_stream* stream, void* userdata) {
    auto& self = from(userdata);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) self.note_ended();
    self.note_change();
  }
  // On the loop thread, under its lock, as stop() sets `stopping_`. A stream that failed while opening was never
  // the sink's: its opener hears of it from the open.
  void note_ended() {
    if (stopping_ || ended_.exchange(true)) return;
    if (running_) sink_.on_ended();
  }

  static void on_read(pa_stream* stream, std::size_t, void* userdata) {
    auto& self = from(userdata);
    for (;;) {
      const void* data = nullptr;
      std::size_t bytes = 0;
      if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
      // Without data the server reports a hole: nothing was recorded for that stretch.
      if (data != nullptr) {
        const std::span<const float> samples(static_cast<const float*>(data), bytes / sizeof(float));
        const std::array<AudioBufferView, 1> buffers{AudioBufferView{samples, self.format_.channels}};
        self.sink_.on_audio(AudioDelivery{self.format_, buffers});
      }
      pa_stream_drop(stream);
    }
  }

  bool context_settled() {
    const auto state = pa_context_get_state(context_);
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
  }
  bool stream_settled() {
    const auto state = pa_stream_get_state(stream_);
    return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
  }

  template <class Settled>
  Result<void, std::string> wait_until_settled(SteadyClock::time_point deadline, Settled settled) {
    for (;;) {
      std::uint64_t seen = 0;
      {
        std::lock_guard lock(changes_mutex_);
        seen = changes_;
      }
      {
        Locked lock(loop_);
        if (settled()) return {};
      }
      std::unique_lock lock(changes_mutex_);
      if (!changed_.wait_until(lock, deadline, [&] { return changes_ != seen; })) {
        return err(std::string("the sound server did not answer in time"));
      }
    }
  }

  AudioCaptureSink& sink_;
  CaptureFormat format_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  bool loop_running_ = false;
  bool stopping_ = false;            // under the loop's lock: an end we asked for is not the stream's own
  bool running_ = false;             // under the loop's lock: the open succeeded
  std::atomic<bool> ended_{false};
  std::mutex changes_mutex_;
  std::condition_variable changed_;
  std::uint64_t changes_ = 0;  // state changes seen so far
};

}  // namespace

PulseAudioCapture::PulseAudioCapture(std::chrono::milliseconds request_limit, RetryDelays retry)
    : request_limit_(request_limit), watch_(std::make_unique<SoundServerWatch>(request_limit, retry)) {}

PulseAudioCapture::~PulseAudioCapture() = default;

Result<std::unique_ptr<AudioCaptureStream>, std::string> PulseAudioCapture::open_stream(const CaptureRequest& request,
                                                                                       AudioCaptureSink& sink) {
  if (request.channels == 0 || request.channels > PA_CHANNELS_MAX) {
    return err(fmt::format("unsupported channel count {}", request.channels));
  }
  // A server the watch does not reach is not waited for again here.
  if (auto known = watch_->devices(); !known) return err(std::move(known.error()));
  auto plan = plan_record(request, request_limit_);
  if (!plan) return err(std::move(plan.error()));
  if (!pa_sample_spec_valid(&plan->sample_format)) return err(fmt::format("unsupported sample rate {} Hz", plan->sample_format.rate));
  auto stream = std::make_unique<PulseRecordStream>(sink);
  if (auto opened = stream->open(*plan, request_limit_); !opened) return err(std::move(opened.error()));
  return std::unique_ptr<AudioCaptureStream>(std::move(stream));
}

std::vector<InputDevice> PulseAudioCapture::input_devices() {
  auto devices = watch_->devices();
  if (!devices) return {};
  std::vector<InputDevice> inputs;
  for (const auto& source : devices->sources) {
    if (source.monitor) continue;
    inputs.push_back(InputDevice{source.name, display_name(source), source.name == devices->default_source});
  }
  return inputs;
}

std::optional<InputDevice> PulseAudioCapture::default_input_device() {
  for (auto& device : input_devices()) {
    if (device.is_default) return device;
  }
  return std::nullopt;
}

Result<OutputDevices, std::string> PulseAudioCapture::output_devices() {
  auto devices = watch_->devices();
  if (!devices) return err(std::move(devices.error()));
  OutputDevices outputs;
  for (const auto& sink : devices->sinks) {
    std::optional<std::string> name;
    if (!sink.description.empty()) name = sink.description;
    outputs.devices.push_back(OutputDevice{sink.name, std::move(name), sink.sample_format.channels});
  }
  if (!devices->default_sink.empty()) outputs.default_id = devices->default_sink;
  return outputs;
}

bool PulseAudioCapture::capture_access_granted() { return watch_->devices().ok(); }

Result<void, std::string> PulseAudioCapture::probe_process_tap() {
  auto devices = watch_->devices();
  if (!devices) return err(std::move(devices.error()));
  const SinkEntry* sink = find_sink(*devices, devices->default_sink);
  if (sink == nullptr || sink->monitor_source.empty()) return err(std::string("no default output device"));
  return {};
}

}  // namespace voro::platform::linux_adapter
