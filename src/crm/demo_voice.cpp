#include "crm/demo_voice.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "base/base64.h"
#include "base/log.h"
#include "base/text.h"
#include "crm/crm_request.h"
#include "live/call_stream_state.h"
#include "live/outbound_lanes.h"

namespace voro::crm {
namespace {

namespace json = protocol::json;
using namespace std::chrono_literals;
using Done = Result<void, std::string>;

constexpr std::string_view kDemoVoiceLogTarget = "voro_desktop_lib::demo_voice";
constexpr std::size_t kChunkBytes = 3200;  // 100 ms of 16 kHz mono 16-bit audio
constexpr auto kChunkPause = 100ms;
constexpr auto kLinePause = 900ms;

net::Task<Done> play_line(net::Runtime& runtime, live::CallStreamState& stream, const live::CallStreamTarget& target,
                          const DemoVoiceLine& line) {
  const auto pcm = base64_decode(trim(line.audio_base64));
  if (!pcm) co_return err(std::string("invalid demo voice audio: not standard base64 with its padding"));
  for (std::size_t at = 0; at < pcm->size(); at += kChunkBytes) {
    const auto end = pcm->begin() + static_cast<std::ptrdiff_t>(std::min(pcm->size(), at + kChunkBytes));
    audio::PcmBytes chunk(pcm->begin() + static_cast<std::ptrdiff_t>(at), end);
    live::CallStreamTarget owner = target;
    auto queued = co_await live::enqueue_audio(stream, std::move(owner), std::move(chunk), live::kCustomerLane);
    if (!queued) co_return queued;
    co_await runtime.sleep_for(kChunkPause);
  }
  co_return Done{};
}

net::Task<Done> play_demo_customer_voice(net::Runtime& runtime, live::CallStreamState& stream, std::string contact_id,
                                         std::string call_id, std::uint64_t stream_generation) {
  const auto target = live::call_stream_target(stream, call_id, stream_generation);
  if (!target) co_return err(target.error());
  std::string method = "POST";
  std::string path(kDemoVoicePath);
  std::optional<nlohmann::json> body = nlohmann::json{{"contact_id", contact_id}};
  auto answer = co_await api_request(runtime, std::move(method), std::move(path), std::move(body));
  if (!answer) {
    log::warn(kDemoVoiceLogTarget, "demo customer voice request failed",
              {{"error", answer.error()}, {"contact_id", contact_id}});
    co_return err(std::move(answer.error()));
  }
  auto voice = json::from_value<DemoVoiceResponse>(*answer);
  if (!voice) co_return err(voice.error().text());
  log::info(kDemoVoiceLogTarget, "playing demo customer voice",
            {{"contact", voice->contact_name}, {"model", voice->voice_model}, {"lines", voice->lines.size()}});
  for (std::size_t index = 0; index < voice->lines.size(); ++index) {
    if (!live::call_stream_target_is_current(stream, *target)) {
      log::debug(kDemoVoiceLogTarget, "demo customer voice stopped \u2014 call stream ended");
      co_return Done{};
    }
    if (auto played = co_await play_line(runtime, stream, *target, voice->lines[index]); !played) co_return played;
    if (index + 1 < voice->lines.size()) co_await runtime.sleep_for(kLinePause);
  }
  co_return Done{};
}

}  // namespace

const json::RecordDesc& describe(json::Tag<DemoVoiceLine>) {
  static const json::RecordDesc desc = json::record<DemoVoiceLine>("DemoVoiceLine", {
      json::required<&DemoVoiceLine::text>("text"),
      json::required<&DemoVoiceLine::audio_base64>("audio_base64"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<DemoVoiceResponse>) {
  static const json::RecordDesc desc = json::record<DemoVoiceResponse>("DemoVoiceResponse", {
      json::required<&DemoVoiceResponse::contact_name>("contact_name"),
      json::required<&DemoVoiceResponse::voice_model>("voice_model"),
      json::required<&DemoVoiceResponse::lines>("lines"),
  });
  return desc;
}

void register_demo_voice_command(ipc::Dispatcher& commands, net::Runtime& runtime) {
  commands.async(
      "play_demo_customer_voice",
      [&runtime](std::string contact_id, std::string call_id, std::uint64_t stream_generation,
                 live::CallStreamState& stream) {
        return play_demo_customer_voice(runtime, stream, std::move(contact_id), std::move(call_id), stream_generation);
      },
      ipc::arg<std::string>("contactId"), ipc::arg<std::string>("callId"), ipc::arg<std::uint64_t>("streamGeneration"),
      ipc::state<live::CallStreamState>("callStream"));
}

}  // namespace voro::crm
