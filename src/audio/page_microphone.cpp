#include "audio/page_microphone.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "audio/capture_stream.h"
#include "audio/lane_converter.h"
#include "base/base64.h"
#include "base/log.h"
#include "base/text.h"

namespace voro::audio {
namespace {

constexpr std::string_view kPageMicrophoneLogTarget = "voro_desktop_lib::page_microphone";

struct MicrophoneUse {
  std::string_view name;
  std::size_t longest_samples;
};
// A page that goes away mid-recording never stops its capture: a dictation or a spoken question ends within two
// minutes, so past that and some slack its frames stop and what the microphone hears is not sent on to nobody for
// ever. The level check and a call record for as long as the user keeps them.
constexpr std::size_t kSpokenSamples = std::size_t{150} * kLaneSampleRate;
constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();
constexpr MicrophoneUse kUses[] = {
    {"dictation", kSpokenSamples}, {"question", kSpokenSamples}, {"level", kUnbounded}, {"call", kUnbounded}};

const MicrophoneUse* find_use(std::string_view name) {
  const auto* found =
      std::find_if(std::begin(kUses), std::end(kUses), [&](const MicrophoneUse& use) { return use.name == name; });
  return found == std::end(kUses) ? nullptr : found;
}

// Turns each delivery into lane frames and sends each as an event; called on the stream's thread only.
class PageFrames final : public platform::AudioCaptureSink {
 public:
  PageFrames(std::uint64_t capture_id, std::size_t longest_samples, std::shared_ptr<platform::EventEmitter> events,
             std::string window)
      : capture_id_(capture_id),
        longest_samples_(longest_samples),
        events_(std::move(events)),
        window_(std::move(window)) {}

  void on_audio(const platform::AudioDelivery& delivery) override {
    if (samples_ >= longest_samples_) return;
    frames_.clear();
    samples_ += converter_.convert(delivery, frames_);
    for (const PcmBytes& frame : frames_) {
      const std::string_view bytes(reinterpret_cast<const char*>(frame.data()), frame.size());
      send(kMicrophoneAudioEvent, {{"captureId", capture_id_}, {"audioBase64", base64_encode(bytes)}});
    }
  }

  // The page hears that nothing more comes rather than waiting on a recording that went quiet.
  void on_ended() override {
    log::warn(kPageMicrophoneLogTarget, "page microphone ended", {{"capture_id", capture_id_}});
    send(kMicrophoneEndedEvent, {{"captureId", capture_id_}});
  }

 private:
  const std::uint64_t capture_id_;
  const std::size_t longest_samples_;
  const std::shared_ptr<platform::EventEmitter> events_;
  const std::string window_;
  LaneConverter converter_{PlanarMix::FirstTwo};
  std::vector<PcmBytes> frames_;
  std::size_t samples_ = 0;  // on the stream's thread

  void send(std::string_view event, const nlohmann::json& payload) {
    if (auto sent = events_->emit_to(window_, event, payload); !sent) {
      log::debug(kPageMicrophoneLogTarget, "microphone event not sent", {{"event", event}, {"error", sent.error()}});
    }
  }
};

// The preferred input while it is listed (a chosen device that went away leaves the default to record), else the
// default one, else the first.
Result<platform::InputDevice, std::string> pick_input(platform::AudioCapturePort& port,
                                                      const std::optional<std::string>& preferred) {
  const std::string wanted = preferred ? std::string(trim(*preferred)) : std::string();
  std::vector<platform::InputDevice> inputs = port.input_devices();
  for (platform::InputDevice& input : inputs) {
    if (!wanted.empty() && input.id == wanted) return std::move(input);
  }
  if (auto device = port.default_input_device()) return std::move(*device);
  if (!inputs.empty()) return std::move(inputs.front());
  // A server that answers and lists no input has no microphone to record; without an answer the server is at fault.
  return err(std::string(port.capture_access_granted() ? kNoMicrophone : kMicrophoneUnavailable));
}

}  // namespace

struct PageMicrophone::Capture {
  std::uint64_t id = 0;
  std::unique_ptr<PageFrames> frames;
  // Declared after the frames so it is destroyed first: no delivery can reach released frames.
  std::unique_ptr<platform::AudioCaptureStream> stream;

  ~Capture() {
    if (stream) stop_capture_stream(*stream, kPageMicrophoneLogTarget, "page microphone stop failed");
  }
};

const protocol::json::RecordDesc& describe(protocol::json::Tag<PageMicrophoneStarted>) {
  namespace json = protocol::json;
  static const json::RecordDesc desc = json::record<PageMicrophoneStarted>("PageMicrophoneStarted", {
      json::required<&PageMicrophoneStarted::capture_id>("captureId"),
      json::required<&PageMicrophoneStarted::sample_rate_hz>("sampleRateHz"),
      json::required<&PageMicrophoneStarted::device_name>("deviceName"),
  });
  return desc;
}

PageMicrophone::PageMicrophone() = default;
PageMicrophone::~PageMicrophone() = default;

Result<PageMicrophoneStarted, std::string> PageMicrophone::start(platform::AudioCapturePort& port,
                                                                 std::shared_ptr<platform::EventEmitter> events,
                                                                 PageMicrophoneOwner owner,
                                                                 const std::optional<std::string>& device_id) {
  const MicrophoneUse* use = find_use(owner.use);
  if (use == nullptr) return err("unknown microphone use \"" + owner.use + "\"");
  std::unique_ptr<Capture> replaced;
  auto capture = std::make_unique<Capture>();
  {
    std::lock_guard lock(mutex_);
    Slot& slot = slots_[owner];
    capture->id = slot.latest = ++last_id_;
    replaced = std::move(slot.capture);
  }
  replaced.reset();
  auto device = pick_input(port, device_id);
  if (!device) return err(std::move(device.error()));
  capture->frames = std::make_unique<PageFrames>(capture->id, use->longest_samples, std::move(events), owner.window);
  const platform::CaptureRequest request{platform::CaptureSourceKind::Microphone, device->id, 48000, 1};
  auto opened = open_capture_stream(port, request, *capture->frames);
  if (!opened) {
    log::warn(kPageMicrophoneLogTarget, "page microphone unavailable", {{"use", owner.use}, {"error", opened.error()}});
    return err(std::string(kMicrophoneUnavailable));
  }
  capture->stream = std::move(opened.value());
  const PageMicrophoneStarted started{capture->id, kLaneSampleRate, device->name};
  {
    std::lock_guard lock(mutex_);
    // A later start of the same use while this one was opening has made it stale: the page no longer waits for it.
    Slot& slot = slots_[owner];
    if (capture->id != slot.latest) replaced = std::move(capture);
    else slot.capture = std::move(capture);
  }
  if (replaced) return err(std::string("the microphone was started again"));
  return started;
}

void PageMicrophone::stop(std::uint64_t capture_id) {
  std::unique_ptr<Capture> stopped;
  std::lock_guard lock(mutex_);
  for (auto& [owner, slot] : slots_) {
    if (slot.capture && slot.capture->id == capture_id) stopped = std::move(slot.capture);
  }
}

}  // namespace voro::audio
