#include "support/demo_call_routes.h"

#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <utility>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/rfc3339.h"
#include "base/random.h"
#include "crm/demo_voice.h"
#include "net/url.h"
#include "support/demo_answers.h"
#include "support/demo_call_data.h"
#include "support/demo_service.h"

namespace voro::testing {
namespace {

using namespace demo;  // NOLINT(google-build-using-namespace): the demo's answer helpers and records

std::string call_id_of(const ServerRequest& request) { return segment_at(request.path, 2); }

// The page that finalises a call looks for "not_found" in the answer.
ServerResponse call_not_found() {
  return ServerResponse::json(404, {{"error", "call not_found"}, {"code", "not_found"}});
}

Json transcript_json(const DemoCall& call) {
  if (call.state == "awaiting_consent") return Json::array();
  return spoken_lines(call.id);
}

// The live note the call stream sends after the first audio, as a batch item; the same note on every call, its id
// numbered apart from the spoken lines'.
constexpr std::uint32_t kLiveNoteNumber = 0x100;

Json live_note_item(std::string_view call_id, const Json& customer_line) {
  return {{"id", call_item_id(call_id, kLiveNoteNumber)},
          {"category", "need"},
          {"text", kDemoLiveNote},
          {"source_segment_ids", Json::array({customer_line["id"]})},
          {"confidence", 0.9},
          {"speaker_index", customer_line["speaker_index"]},
          {"speaker_label", "Jane Doe"}};
}

// The live notes a call holds, as its detail lists them: what the stream sent, stored with its batch.
Json live_notes_json(const DemoCall& call) {
  if (call.state == "awaiting_consent") return Json::array();
  Json note = live_note_item(call.id, spoken_lines(call.id)[1]);
  note["batch_sequence"] = 1;
  note["started_at_ms"] = 0;
  note["status"] = "active";
  return Json::array({note});
}

// The detail of a call: once finalised it carries the extraction's summary payload and a follow-up draft.
Json detail_json(const DemoCall& call) {
  Json detail = {{"call", call_json(call)},
                 {"participants", call.participants},
                 {"transcript", transcript_json(call)},
                 {"insights", live_notes_json(call)},
                 {"customer_lane_diarized", false}};
  if (call.state == "ready") {
    detail["summary"] = summary_json(call);
    detail["followup_draft"] = {{"subject", "Rollout plan for Acme Corp"},
                                {"body", "Hi Jane,\nThanks for the time today. Here is the rollout plan we discussed."}};
  }
  return detail;
}

void install_registration(FakeVoroService& service, const std::shared_ptr<CallData>& data, const Clock& clock) {
  service.route("POST", "/v1/calls/start", [data, &clock](const ServerRequest& request) {
    const Json body = body_of(request);
    if (!body.is_object()) return ServerResponse::json(422, {{"error", "a JSON object is expected"}});
    DemoCall call;
    call.id = new_uuid_v4();
    call.title = body.value("title", Json(nullptr));
    call.contact_id = body.value("contact_id", Json(nullptr));
    call.platform = body.value("platform", Json("other")).is_string() ? body["platform"].get<std::string>() : "other";
    call.started_at = format_rfc3339_utc(clock.wall_now());
    call.participants = Json::array({{{"id", "participant-rep"}, {"display_name", "You"}, {"email", kDemoUserEmail},
                                      {"is_rep", true}, {"contact_id", nullptr}}});
    std::lock_guard lock(data->mutex);
    data->calls[call.id] = call;
    return ServerResponse::json(201, {{"call", call_json(call)}});
  });
  service.route("POST", "/v1/calls/identify", [](const ServerRequest&) {
    return ServerResponse::json(200, {{"best", nullptr}, {"participants", Json::array()}, {"candidates", Json::array()}});
  });
  service.route("POST", "/v1/calls/*/contact", [data](const ServerRequest& request) {
    std::lock_guard lock(data->mutex);
    const auto found = data->calls.find(call_id_of(request));
    if (found == data->calls.end()) return call_not_found();
    found->second.contact_id = body_of(request).value("contact_id", Json(nullptr));
    return ServerResponse::json(200, {{"call", call_json(found->second)}});
  });
  // Participants named by the pages join the call's list with an id of their own; the answer is the whole list.
  service.route("POST", "/v1/calls/*/participants", [data](const ServerRequest& request) {
    const Json named = body_value(request, "participants", Json::array());
    if (!named.is_array()) return invalid("participants must be a list");
    std::lock_guard lock(data->mutex);
    const auto found = data->calls.find(call_id_of(request));
    if (found == data->calls.end()) return call_not_found();
    for (Json entry : named) {
      if (!entry.is_object()) continue;
      if (!entry.contains("id") || !entry["id"].is_string()) entry["id"] = new_uuid_v4();
      entry["speaker_index"] = nullptr;
      entry["is_rep"] = false;
      found->second.participants.push_back(std::move(entry));
    }
    return ok({{"participants", found->second.participants}});
  });
}

void install_lifecycle(FakeVoroService& service, const std::shared_ptr<CallData>& data) {
  service.route("POST", "/v1/calls/*/consent", [data](const ServerRequest& request) {
    std::lock_guard lock(data->mutex);
    const auto found = data->calls.find(call_id_of(request));
    if (found == data->calls.end()) return call_not_found();
    found->second.state = "streaming";
    return ServerResponse::json(200, {{"call", call_json(found->second)}});
  });
  // Finalising runs the extraction at once: the call is ready with its summary, one open to-do and one proposed
  // pipeline step.
  service.route("POST", "/v1/calls/*/finalize", [data](const ServerRequest& request) {
    const Json body = body_of(request);
    std::lock_guard lock(data->mutex);
    const auto found = data->calls.find(call_id_of(request));
    if (found == data->calls.end()) return call_not_found();
    DemoCall& call = found->second;
    if (call.state != "ready") {
      call.state = "ready";
      call.duration_seconds = body.is_object() ? body.value("duration_seconds", Json(nullptr)) : Json(nullptr);
      call.failure_reason = body.is_object() ? body.value("failure_reason", Json(nullptr)) : Json(nullptr);
      call.summary = kDemoCallSummary;
      data->updates.push_back({new_uuid_v4(), call.id, "deal_stage", std::string(kDemoPipelineStep)});
      data->actions.push_back({new_uuid_v4(), call.id, std::string(kDemoCallTodo), call.started_at});
    }
    return ServerResponse::json(200, {{"call", call_json(call)}});
  });
  service.route("POST", "/v1/calls/*/retry-extraction", [data](const ServerRequest& request) {
    std::lock_guard lock(data->mutex);
    const auto found = data->calls.find(call_id_of(request));
    if (found == data->calls.end()) return call_not_found();
    return ServerResponse::json(200, {{"call", call_json(found->second)}});
  });
  service.route("GET", "/v1/calls/*", [data](const ServerRequest& request) {
    std::lock_guard lock(data->mutex);
    const auto found = data->calls.find(call_id_of(request));
    if (found == data->calls.end()) return call_not_found();
    return ServerResponse::json(200, detail_json(found->second));
  });
  service.route("PATCH", "/v1/calls/*", [data](const ServerRequest& request) {
    const Json title = body_value(request, "title");
    if (!title.is_null() && !title.is_string()) return invalid("title must be text or null");
    std::lock_guard lock(data->mutex);
    const auto found = data->calls.find(call_id_of(request));
    if (found == data->calls.end()) return call_not_found();
    found->second.title = title;
    return ok(call_json(found->second));
  });
  service.route("DELETE", "/v1/calls/*", [data](const ServerRequest& request) {
    std::lock_guard lock(data->mutex);
    if (data->calls.erase(call_id_of(request)) == 0) return call_not_found();
    std::erase_if(data->updates, [&](const ProposedUpdate& update) { return update.call_id == call_id_of(request); });
    return ok({{"deleted", true}});
  });
}

// Half a second of a quiet 220 Hz tone, 16 kHz mono signed 16-bit little-endian: the demo customer's "voice".
std::string demo_voice_audio() {
  constexpr int kRate = 16000;
  std::string pcm;
  pcm.reserve(kRate);
  for (int i = 0; i < kRate / 2; ++i) {
    const auto sample = static_cast<std::int16_t>(3000 * std::sin(2 * std::numbers::pi * 220 * i / kRate));
    const auto bits = static_cast<std::uint16_t>(sample);
    pcm.push_back(static_cast<char>(bits & 0xFF));
    pcm.push_back(static_cast<char>(bits >> 8));
  }
  return base64_encode(pcm);
}

void install_voice_and_dictation(FakeVoroService& service, std::string_view demo_contact_id) {
  service.route("POST", std::string(crm::kDemoVoicePath), [contact = std::string(demo_contact_id)](
                                                               const ServerRequest& request) {
    const Json body = body_of(request);
    if (!body.is_object() || body.value("contact_id", Json(nullptr)) != contact) {
      return ServerResponse::json(404, {{"error", "demo contact not_found"}, {"code", "not_found"}});
    }
    const std::string audio = demo_voice_audio();
    return ServerResponse::json(200, {{"contact_name", "Jane Doe"},
                                      {"voice_model", "demo"},
                                      {"lines", Json::array({{{"text", kDemoCustomerLine}, {"audio_base64", audio}}})}});
  });
  service.route("POST", "/v1/dictation/transform", [](const ServerRequest& request) {
    const Json body = body_of(request);
    if (!body.is_object() || !body.contains("text") || !body["text"].is_string()) {
      return ServerResponse::json(422, {{"error", "text is required"}, {"code", "invalid_request"}});
    }
    return ServerResponse::json(200, {{"text", polish_dictation(body["text"].get<std::string>())}});
  });
}

// A spoken line as the stream says it.
Json transcript_frame(Json line) {
  line["type"] = "transcript";
  line["speaker_spans"] = Json::array();
  return line;
}

// A lane's transcription is running. The rep lane's report names the audio format it was started for: the program
// counts it ready only for the format it announced last.
Json lane_ready(std::string_view source, const Json& rep_format = Json::object()) {
  Json status = {{"type", "audio_status"}, {"source", source}, {"stage", "transcription"}, {"status", "active"},
                 {"installed", true}};
  if (source == "rep") status.update(rep_format);
  return status;
}

// What one stream socket has been told and has said.
struct StreamScript {
  Json rep_format = {{"sample_rate", 16000}};  // the program's rep format until it announces another
  bool spoken = false;
};

}  // namespace

std::string polish_dictation(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  std::string polished(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
  polished[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(polished[0])));
  if (polished.back() != '.' && polished.back() != '!' && polished.back() != '?') polished.push_back('.');
  return polished;
}

SocketBehaviour scripted_call_stream() {
  // The answers of the plain stream (pong, acknowledgements, the close on "stop") plus what a running service
  // says: both lanes ready as soon as the socket opens and again when processing is switched back on, the rep
  // lane ready again for each audio format announced, and the script once per socket on its first audio frame.
  auto plain = default_call_stream_behaviour();
  auto scripts = std::make_shared<std::map<const FakeSocket*, StreamScript>>();
  auto mutex = std::make_shared<std::mutex>();
  const auto announce_ready = [](FakeSocket& socket, const Json& rep_format) {
    socket.send_json(lane_ready("rep", rep_format));
    socket.send_json(lane_ready("customer"));
  };
  return {[announce_ready](FakeSocket& socket) { announce_ready(socket, StreamScript{}.rep_format); },
          [plain, scripts, mutex, announce_ready](FakeSocket& socket, const Frame& frame) {
            if (frame.kind != FrameKind::Binary) {
              const Json message = Json::parse(frame.data, nullptr, false);
              const std::string type = message.is_object() ? message.value("type", "") : "";
              std::unique_lock lock(*mutex);
              StreamScript& script = (*scripts)[&socket];
              if (type == "audio_config" && message.value("source", "") == "rep") {
                script.rep_format = {{"sample_rate", message.value("sample_rate", 0)}};
                if (message.contains("voice_focus") && message["voice_focus"].is_string()) {
                  script.rep_format["voice_focus"] = message["voice_focus"];
                }
                const Json rep_format = script.rep_format;
                lock.unlock();
                socket.send_json(lane_ready("rep", rep_format));
              } else if (type == "call_processing" && message.value("enabled", false)) {
                const Json rep_format = script.rep_format;
                lock.unlock();
                announce_ready(socket, rep_format);
              } else {
                lock.unlock();
                plain.on_frame(socket, frame);
              }
              return;
            }
            {
              std::lock_guard lock(*mutex);
              if (std::exchange((*scripts)[&socket].spoken, true)) return;
            }
            const std::string call_id = segment_at(socket.request().path, 2);
            const Json lines = spoken_lines(call_id);
            for (const Json& line : lines) socket.send_json(transcript_frame(line));
            socket.send_json({{"type", "live_note_batch"},
                              {"batch",
                               {{"id", new_uuid_v4()},
                                {"sequence", 1},
                                {"started_at_ms", 0},
                                {"created_at", "2026-01-01T00:00:00+00:00"},
                                {"items", Json::array({live_note_item(call_id, lines[1])})}}}});
          }};
}

void install_demo_call_routes(FakeVoroService& service, const Clock& clock) {
  const auto data = std::make_shared<CallData>();
  seed_past_call(*data, clock);
  install_registration(service, data, clock);
  install_lifecycle(service, data);
  install_call_record_routes(service, data);
  install_voice_and_dictation(service, kDemoContactId);
  service.on_socket(std::string(kCallStreamPattern), scripted_call_stream());
}

}  // namespace voro::testing
