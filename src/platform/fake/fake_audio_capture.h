#pragma once
// A scripted audio capture for tests: streams open and fail as scripted, and audio arrives only when the test
// delivers it, so a stalled device is simply one the test stops feeding.

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "platform/audio_capture.h"

namespace voro::platform::fake {

class FakeAudioCapture final : public AudioCapturePort {
 public:
  FakeAudioCapture() {
    formats_.fill(CaptureFormat{48000, 1, SampleEncoding::Float32, false});
  }
  // Waits until every stream it opened is released: a capture stopped without waiting may still be releasing
  // its stream on another thread when the test ends.
  ~FakeAudioCapture() override { wait_until_released(); }
  // Blocks until every opened stream has been released, including by a detached stop still winding down.
  void wait_until_released() {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [this] { return streams_.empty(); });
  }
  FakeAudioCapture(const FakeAudioCapture&) = delete;
  FakeAudioCapture& operator=(const FakeAudioCapture&) = delete;

  // --- script ---
  void set_input_devices(std::vector<InputDevice> devices) {
    std::lock_guard lock(mutex_);
    devices_ = std::move(devices);
  }
  void set_default_input(std::optional<InputDevice> device) {
    std::lock_guard lock(mutex_);
    default_input_ = std::move(device);
  }
  void set_output_devices(Result<OutputDevices, std::string> devices) {
    std::lock_guard lock(mutex_);
    outputs_ = std::move(devices);
  }
  void set_capture_access(bool granted) {
    std::lock_guard lock(mutex_);
    capture_access_ = granted;
  }
  void set_native_microphone_supported(bool supported) {
    std::lock_guard lock(mutex_);
    native_microphone_ = supported;
  }
  void set_probe_result(Result<void, std::string> result) {
    std::lock_guard lock(mutex_);
    probe_ = std::move(result);
  }
  // Streams of this kind opened from now on report this format.
  void set_format(CaptureSourceKind kind, CaptureFormat format) {
    std::lock_guard lock(mutex_);
    formats_[index(kind)] = format;
  }
  // The next open of this kind fails with `error` (queued: call again for further failures).
  void fail_next_open(CaptureSourceKind kind, std::string error) {
    std::lock_guard lock(mutex_);
    open_failures_[index(kind)].push_back(std::move(error));
  }
  void fail_stops(CaptureSourceKind kind, std::string error) {
    std::lock_guard lock(mutex_);
    stop_failures_[index(kind)] = std::move(error);
  }

  // Calls the sink of the newest open stream of this kind on the caller's thread, as the device's callback thread
  // would. False when no stream of that kind is open (or it was stopped).
  bool deliver(CaptureSourceKind kind, std::span<const AudioBufferView> buffers) {
    std::lock_guard lock(mutex_);
    for (auto it = streams_.rbegin(); it != streams_.rend(); ++it) {
      const Open& open = it->second;
      if (open.kind != kind || open.stopped || open.ended) continue;
      open.sink->on_audio(AudioDelivery{open.format, buffers});
      return true;
    }
    return false;
  }
  // Ends the newest running stream of this kind on its own, as a device or sound server that goes away would.
  bool end_stream(CaptureSourceKind kind) {
    std::lock_guard lock(mutex_);
    for (auto it = streams_.rbegin(); it != streams_.rend(); ++it) {
      Open& open = it->second;
      if (open.kind != kind || open.stopped || open.ended) continue;
      open.ended = true;
      open.sink->on_ended();
      return true;
    }
    return false;
  }
  bool deliver_interleaved(CaptureSourceKind kind, std::span<const float> samples, std::uint32_t channels = 1) {
    const std::array<AudioBufferView, 1> buffers{AudioBufferView{samples, channels}};
    return deliver(kind, buffers);
  }

  // --- inspection ---
  std::size_t opens(CaptureSourceKind kind) const {
    std::lock_guard lock(mutex_);
    return opens_[index(kind)];
  }
  std::size_t live_streams(CaptureSourceKind kind) const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto& [id, open] : streams_) count += (open.kind == kind && !open.stopped) ? 1U : 0U;
    return count;
  }
  std::vector<CaptureRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  // --- port ---
  Result<std::unique_ptr<AudioCaptureStream>, std::string> open_stream(const CaptureRequest& request,
                                                                      AudioCaptureSink& sink) override {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    auto& failures = open_failures_[index(request.kind)];
    if (!failures.empty()) {
      std::string error = std::move(failures.front());
      failures.pop_front();
      return err(std::move(error));
    }
    ++opens_[index(request.kind)];
    const std::size_t id = next_id_++;
    streams_[id] = Open{request.kind, formats_[index(request.kind)], &sink, false, false};
    return std::unique_ptr<AudioCaptureStream>(std::make_unique<Stream>(*this, id));
  }
  std::vector<InputDevice> input_devices() override {
    std::lock_guard lock(mutex_);
    return devices_;
  }
  std::optional<InputDevice> default_input_device() override {
    std::lock_guard lock(mutex_);
    return default_input_;
  }
  Result<OutputDevices, std::string> output_devices() override {
    std::lock_guard lock(mutex_);
    return outputs_;
  }
  bool capture_access_granted() override {
    std::lock_guard lock(mutex_);
    return capture_access_;
  }
  bool supports_native_microphone() override {
    std::lock_guard lock(mutex_);
    return native_microphone_;
  }
  Result<void, std::string> probe_process_tap() override {
    std::lock_guard lock(mutex_);
    return probe_;
  }

 private:
  struct Open {
    CaptureSourceKind kind;
    CaptureFormat format;
    AudioCaptureSink* sink;
    bool stopped;
    bool ended;  // by itself: it delivers nothing more
  };

  class Stream final : public AudioCaptureStream {
   public:
    Stream(FakeAudioCapture& owner, std::size_t id) : owner_(owner), id_(id) {}
    ~Stream() override {
      std::lock_guard lock(owner_.mutex_);
      owner_.streams_.erase(id_);
      owner_.released_.notify_all();
    }
    CaptureFormat format() const override {
      std::lock_guard lock(owner_.mutex_);
      return owner_.streams_.at(id_).format;
    }
    bool ended() const override {
      std::lock_guard lock(owner_.mutex_);
      return owner_.streams_.at(id_).ended;
    }
    Result<void, std::string> stop() override {
      std::lock_guard lock(owner_.mutex_);
      Open& open = owner_.streams_.at(id_);
      open.stopped = true;
      const std::string& failure = owner_.stop_failures_[index(open.kind)];
      if (!failure.empty()) return err(failure);
      return {};
    }

   private:
    FakeAudioCapture& owner_;
    std::size_t id_;
  };

  static constexpr std::size_t kKinds = 3;
  static std::size_t index(CaptureSourceKind kind) { return static_cast<std::size_t>(kind); }

  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::vector<InputDevice> devices_;
  std::optional<InputDevice> default_input_;
  Result<OutputDevices, std::string> outputs_{OutputDevices{}};
  bool capture_access_ = true;
  bool native_microphone_ = true;
  Result<void, std::string> probe_{};
  std::array<CaptureFormat, kKinds> formats_{};
  std::array<std::deque<std::string>, kKinds> open_failures_{};
  std::array<std::string, kKinds> stop_failures_{};
  std::array<std::size_t, kKinds> opens_{};
  std::vector<CaptureRequest> requests_;
  std::map<std::size_t, Open> streams_;
  std::size_t next_id_ = 0;
};

}  // namespace voro::platform::fake
