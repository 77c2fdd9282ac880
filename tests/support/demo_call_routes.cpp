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
#include "support/demo_service.h"

namespace voro::testing {
namespace {

using Json = nlohmann::json;
using net::ServerRequest;
using net::ServerResponse;

// One registered call as the service keeps it.
struct DemoCall {
  std::string id;
  Json title;
  Json contact_id;
  std::string platform;
  std::string state = "awaiting_consent";
  std::string started_at;
  Json duration_seconds;
  Json failure_reason;
};

struct ProposedUpdate {
  std::string id;
  std::string call_id;
  std::string status = "proposed";
};

struct DemoAction {
  std::string id;
  std::string call_id;
  std::string title;
  bool completed = false;
};

struct CallData {
  std::mutex mutex;
  std::map<std::string, DemoCall> calls;
  std::vector<ProposedUpdate> updates;
  std::vector<DemoAction> actions;
};

Json body_of(const ServerRequest& request) { return Json::parse(request.body, nullptr, false); }

// The id after "/v1/calls/" (or any collection's prefix) in a path.
std::string segment_at(std::string_view path, std::size_t index) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= index; ++i) {
    start = path.find('/', start);
    if (start == std::string_view::npos) return {};
    ++start;
  }
  return std::string(path.substr(start, path.find('/', start) - start));
}

std::string call_id_of(const ServerRequest& request) { return segment_at(request.path, 2); }

ServerResponse call_not_found() {
  return ServerResponse::json(404, {{"error", "call not_found"}, {"code", "not_found"}});
}

Json call_json(const DemoCall& call) {
  return {{"id", call.id},
          {"state", call.state},
          {"title", call.title},
          {"platform", call.platform},
          {"contact_id", call.contact_id},
          {"started_at", call.started_at},
          {"duration_seconds", call.duration_seconds},
          {"failure_reason", call.failure_reason},
          {"customer_capture_degraded_at", nullptr}};
}

Json transcript_json(const DemoCall& call) {
  if (call.state == "awaiting_consent") return Json::array();
  return Json::array({{{"speaker", "rep"}, {"text", kDemoRepLine}, {"started_at_ms", 0}},
                      {{"speaker", "customer"}, {"text", kDemoCustomerLine}, {"started_at_ms", 2400}}});
}

// The detail of a call: once finalised it carries the extraction's summary payload and a follow-up draft.
Json detail_json(const DemoCall& call) {
  Json detail = {{"call", call_json(call)},
                 {"participants", Json::array({{{"id", "participant-rep"}, {"display_name", "You"}, {"is_rep", true}}})},
                 {"transcript", transcript_json(call)},
                 {"insights", Json::array()},
                 {"customer_lane_diarized", false}};
  if (call.state == "ready") {
    detail["summary"] = {{"payload",
                          {{"call_summary", kDemoCallSummary},
                           {"next_steps", Json::array({kDemoCallTodo})},
                           {"commitments", Json::array()}}}};
    detail["followup_draft"] = {{"subject", "Rollout plan for Acme Corp"},
                                {"body", "Hi Jane,\nThanks for the time today. Here is the rollout plan we discussed."}};
  }
  return detail;
}

Json update_json(const ProposedUpdate& update) {
  return {{"id", update.id},           {"call_id", update.call_id}, {"kind", "deal_stage"},
          {"summary", kDemoPipelineStep}, {"status", update.status}};
}

Json action_json(const DemoAction& action) {
  return {{"id", action.id},       {"call_id", action.call_id},
          {"title", action.title}, {"note", nullptr},
          {"due_at", nullptr},     {"source", "call"},
          {"completed_at", action.completed ? Json("2026-01-01T00:00:00+00:00") : Json(nullptr)}};
}

// A query parameter's value, or empty.
std::string query_value(const ServerRequest& request, std::string_view key) {
  for (const auto& [name, value] : net::parse_query(request.query)) {
    if (name == key) return value;
  }
  return {};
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
    std::lock_guard lock(data->mutex);
    data->calls[call.id] = call;
    return ServerResponse::json(201, {{"call", call_json(call)}});
  });
  service.route("POST", "/v1/calls/identify", [](const ServerRequest&) {
    return ServerResponse::json(200, {{"best", nullptr}, {"participants", Json::array()}, {"candidates", Json::array()}});
  });
  // Contact and participants: the service keeps neither; it answers with what the web interface reads back.
  service.route("POST", "/v1/calls/*/contact", [data](const ServerRequest& request) {
    std::lock_guard lock(data->mutex);
    const auto found = data->calls.find(call_id_of(request));
    if (found == data->calls.end()) return call_not_found();
    found->second.contact_id = body_of(request).value("contact_id", Json(nullptr));
    return ServerResponse::json(200, {{"call", call_json(found->second)}});
  });
  service.route("POST", "/v1/calls/*/participants", [](const ServerRequest& request) {
    Json participants = Json::array();
    const Json body = body_of(request);
    if (body.is_object() && body.contains("participants") && body["participants"].is_array()) {
      for (Json entry : body["participants"]) {
        entry["id"] = new_uuid_v4();
        entry["speaker_index"] = nullptr;
        participants.push_back(std::move(entry));
      }
    }
    return ServerResponse::json(200, {{"participants", participants}});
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
      data->updates.push_back({new_uuid_v4(), call.id});
      data->actions.push_back({new_uuid_v4(), call.id, std::string(kDemoCallTodo)});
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
}

// The finished calls' review updates and to-dos, filtered the way the pages ask for them.
void install_review(FakeVoroService& service, const std::shared_ptr<CallData>& data) {
  service.route("GET", "/v1/review/updates", [data](const ServerRequest& request) {
    const auto call_id = query_value(request, "call_id");
    const auto status = query_value(request, "status");
    Json list = Json::array();
    std::lock_guard lock(data->mutex);
    for (const auto& update : data->updates) {
      if (!call_id.empty() && update.call_id != call_id) continue;
      if (!status.empty() && status != "all" && update.status != status) continue;
      list.push_back(update_json(update));
    }
    return ServerResponse::json(200, list);
  });
  service.route("POST", "/v1/review/updates/*/apply", [data](const ServerRequest& request) {
    std::lock_guard lock(data->mutex);
    for (auto& update : data->updates) {
      if (update.id != segment_at(request.path, 3)) continue;
      update.status = "applied";
      return ServerResponse::json(200, update_json(update));
    }
    return ServerResponse::json(404, {{"error", "review update not_found"}, {"code", "not_found"}});
  });
  service.route("GET", "/v1/crm/actions", [data](const ServerRequest& request) {
    const auto call_id = query_value(request, "call_id");
    Json list = Json::array();
    std::lock_guard lock(data->mutex);
    for (const auto& action : data->actions) {
      if (call_id.empty() || action.call_id == call_id) list.push_back(action_json(action));
    }
    return ServerResponse::json(200, list);
  });
  service.route("PATCH", "/v1/crm/actions/*", [data](const ServerRequest& request) {
    const Json body = body_of(request);
    std::lock_guard lock(data->mutex);
    for (auto& action : data->actions) {
      if (action.id != segment_at(request.path, 3)) continue;
      if (body.is_object() && body.contains("completed") && body["completed"].is_boolean()) {
        action.completed = body["completed"].get<bool>();
      }
      return ServerResponse::json(200, action_json(action));
    }
    return ServerResponse::json(404, {{"error", "action not_found"}, {"code", "not_found"}});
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

Json transcript_frame(std::string_view speaker, int speaker_index, std::string_view text, std::int64_t at_ms) {
  return {{"type", "transcript"}, {"id", new_uuid_v4()},       {"speaker", speaker}, {"speaker_index", speaker_index},
          {"speaker_spans", Json::array()}, {"text", text}, {"started_at_ms", at_ms}, {"is_final", true}};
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
            const Json rep = transcript_frame("rep", 0, kDemoRepLine, 0);
            const Json customer = transcript_frame("customer", 1, kDemoCustomerLine, 2400);
            socket.send_json(rep);
            socket.send_json(customer);
            socket.send_json({{"type", "live_note_batch"},
                              {"batch",
                               {{"id", new_uuid_v4()},
                                {"sequence", 1},
                                {"started_at_ms", 0},
                                {"created_at", "2026-01-01T00:00:00+00:00"},
                                {"items",
                                 Json::array({{{"id", new_uuid_v4()},
                                               {"category", "need"},
                                               {"text", kDemoLiveNote},
                                               {"source_segment_ids", Json::array({customer["id"]})},
                                               {"confidence", 0.9},
                                               {"speaker_index", 1},
                                               {"speaker_label", "Jane Doe"}}})}}}});
          }};
}

void install_demo_call_routes(FakeVoroService& service, const Clock& clock) {
  const auto data = std::make_shared<CallData>();
  install_registration(service, data, clock);
  install_lifecycle(service, data);
  install_review(service, data);
  install_voice_and_dictation(service, kDemoContactId);
  service.on_socket(std::string(kCallStreamPattern), scripted_call_stream());
}

}  // namespace voro::testing
