#include "live/stream_rules.h"

#include <array>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "protocol/json/record.h"

namespace voro::live {
namespace {

std::optional<std::string> message_type(std::string_view text) {
  auto value = protocol::json::parse<nlohmann::json>(text);
  if (!value || !value->is_object()) return std::nullopt;
  const auto type = value->find("type");
  if (type == value->end() || !type->is_string()) return std::nullopt;
  return type->get<std::string>();
}

}  // namespace

bool ignorable_call_stream_control(std::string_view text) {
  const auto type = message_type(text);
  return type && (*type == "pong" || *type == "ack");
}

std::string_view dropped_message_kind(std::string_view text) {
  static constexpr std::array<std::string_view, 5> kKinds{"transcript", "live_note_batch", "live_note_status",
                                                          "audio_status", "signal"};
  if (const auto type = message_type(text)) {
    for (const auto kind : kKinds) {
      if (*type == kind) return kind;
    }
  }
  return "unknown";
}

TranscriptionReadiness readiness_after(const protocol::live::AudioStatusMessage& status,
                                       std::uint32_t rep_sample_rate, const std::optional<std::string>& rep_voice_focus,
                                       TranscriptionReadiness current) {
  using Kind = protocol::live::CallAudioStatusKind;
  if (status.stage != "transcription") return current;
  const bool installed = status.installed.value_or(false);
  const auto general = [&](bool flag) {
    if (status.status == Kind::kActive) return installed ? true : flag;
    if (status.status == Kind::kWarning) return flag;
    return false;  // connecting, failed
  };
  if (status.source == "customer") {
    current.customer = general(current.customer);
  } else if (status.source == "rep") {
    const bool active_installed = status.status == Kind::kActive && installed;
    if (status.sample_rate) {
      if (*status.sample_rate != rep_sample_rate) return current;
      if (active_installed) {
        if (status.voice_focus == rep_voice_focus) current.rep = true;
        return current;
      }
    } else if (active_installed) {
      return current;
    }
    current.rep = general(current.rep);
  }
  return current;
}

std::optional<std::string_view> signal_scope_mismatch(const protocol::live::SignalScope& scope,
                                                      const CallStreamScope& stream) {
  const auto same = [](const std::string& text, const Uuid& expected) {
    const auto parsed = parse_uuid(text);
    return parsed && *parsed == expected;
  };
  if (!same(scope.team_id, stream.team_id)) return "team";
  if (!same(scope.agent_id, stream.agent_id)) return "agent";
  if (!same(scope.call_id, stream.call_id)) return "call";
  return std::nullopt;
}

Result<std::optional<std::string>, std::string> validate_voice_focus(const std::optional<std::string>& profile) {
  if (!profile) return std::optional<std::string>();
  std::string normalized = ascii_lower(trim(*profile));
  if (normalized.empty()) return std::optional<std::string>();
  if (normalized == "far-field" || normalized == "near-field") return std::optional<std::string>(std::move(normalized));
  return err(std::string("unsupported Voice Focus profile"));
}

}  // namespace voro::live
