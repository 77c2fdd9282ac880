// The live call's wire vocabulary: the service's frames as read and written again, the client's control texts,
// the event payloads against the shared fixtures, and the pure stream rules.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "live/call_stream_controls.h"
#include "live/call_stream_events.h"
#include "live/speaker_timeline.h"
#include "live/stream_rules.h"
#include "live/stream_url.h"
#include "support/contract_case.h"

namespace voro::live {
namespace {

using wire::CallStreamServerMessage;

// A frame read and written back as the record of its variant, or "rejected".
std::string reread(const std::string& frame) {
  auto message = json::parse<CallStreamServerMessage>(frame);
  if (!message) return "rejected";
  return std::visit(
      [](const auto& variant) -> std::string {
        using V = std::decay_t<decltype(variant)>;
        if constexpr (std::is_same_v<V, wire::LiveNoteBatchMessage>) return json::to_text(variant.batch);
        else if constexpr (std::is_same_v<V, wire::SignalMessage>) return json::to_text(variant.signal);
        else return json::to_text(variant);
      },
      static_cast<const CallStreamServerMessage::variant&>(*message));
}

const std::string kScope =
    R"({"team_id":"11111111-1111-4111-8111-111111111111","agent_id":"22222222-2222-4222-8222-222222222222",)"
    R"("call_id":"33333333-3333-4333-8333-333333333333"})";
const std::string kConstraints =
    R"({"show_while_customer_speaking":false,"hide_while_rep_speaking":true,"min_silence_ms":0})";

std::string signal_frame(const std::string& extra, const std::string& scope = kScope,
                         const std::string& provenance = R"({"source_kind":"playbook"})") {
  return R"({"type":"signal","signal":{"id":"s","tier":"beat","move_type":"m","text":"t","render_mode":"pointer",)"
         R"("status":"shown","created_at_ms":5,"replacement_key":"k","confidence":0.5,"sensitivity":"standard",)" +
         extra + R"("scope":)" + scope + R"(,"constraints":)" + kConstraints + R"(,"provenance":)" + provenance + "}}";
}

std::string batch_frame(const std::string& id, const std::string& item) {
  return R"({"type":"live_note_batch","batch":{"id":")" + id +
         R"(","sequence":1,"started_at_ms":2,"items":[)" + item + R"(],"created_at":"c"}})";
}

TEST(CallStreamServerMessageTest, FramesReadStrictlyAboutValuesAndLenientlyAboutKeys) {
  const std::string signal_written_head =
      R"({"id":"s","tier":"beat","move_type":"m","text":"t","render_mode":"pointer","status":"shown",)"
      R"("created_at_ms":5,)";
  const std::string item = R"({"category":"c","text":"t","source_segment_ids":[],"confidence":1})";
  struct Row {
    std::string frame;
    std::string expected;
  };
  const std::vector<Row> rows{
      // The minimal transcript and its defaults; speaker_index null reads as none.
      {R"({"type":"transcript","id":"a","speaker":"rep","text":"hi"})",
       R"({"id":"a","speaker":"rep","speaker_spans":[],"text":"hi","started_at_ms":0,"is_final":false})"},
      {R"({"id":"a","speaker":"x","speaker_index":null,"text":"hi","is_final":true,"type":"transcript"})",
       R"({"id":"a","speaker":"x","speaker_spans":[],"text":"hi","started_at_ms":0,"is_final":true})"},
      {R"({"type":"transcript","id":"a","speaker":"rep","text":"hi","speaker_spans":null})", "rejected"},
      {R"({"type":"transcript","id":"a","speaker":"rep","text":"hi","is_final":null})", "rejected"},
      {R"({"type":"transcript","id":"a","speaker":"rep","text":"hi","speaker_spans":[{"start_char":0,)"
       R"("end_char":2,"started_at_ms":1,"ended_at_ms":2}]})",
       R"({"id":"a","speaker":"rep","speaker_spans":[{"start_char":0,"end_char":2,"speaker_index":null,)"
       R"("started_at_ms":1,"ended_at_ms":2}],"text":"hi","started_at_ms":0,"is_final":false})"},
      // Tags: missing, unknown, "pong"; other variants' keys and unknown keys are skipped.
      {R"({"id":"a","speaker":"rep","text":"hi"})", "rejected"},
      {R"({"type":"pong"})", "rejected"},
      {R"({"type":"Listening"})", "rejected"},
      {R"({"type":"transcript","id":"a","speaker":"rep","text":"hi","batch":{},"zzz":[1,{"x":2}]})",
       R"({"id":"a","speaker":"rep","speaker_spans":[],"text":"hi","started_at_ms":0,"is_final":false})"},
      {R"({"type":"live_note_status","status":"updated"})", R"({"status":"updated"})"},
      {R"({"type":"live_note_status","status":"Listening"})", "rejected"},
      // Audio status: integer widths, a repeated key.
      {R"({"type":"audio_status","source":"rep","status":"active","sample_rate":48000,"extra":1})",
       R"({"source":"rep","status":"active","sample_rate":48000})"},
      {R"({"type":"audio_status","source":"rep","status":"active","sample_rate":-1})", "rejected"},
      {R"({"type":"audio_status","source":"rep","status":"active","sample_rate":4294967296})", "rejected"},
      {R"({"type":"audio_status","source":"rep","status":"active","status":"failed"})", "rejected"},
      {R"({"type":"capture_integrity_ack","request_id":"r"})", R"({"request_id":"r"})"},
      // Batches: UUIDs hyphenated in either case, written lower case; no other form; i32 limits; f32.
      {batch_frame("0B0E54F0-7D3A-4A5E-9C43-6A44BDE1B0A1", item),
       R"({"id":"0b0e54f0-7d3a-4a5e-9c43-6a44bde1b0a1","sequence":1,"started_at_ms":2,"items":[{"category":"c",)"
       R"("text":"t","source_segment_ids":[],"confidence":1.0}],"created_at":"c"})"},
      {batch_frame("{0b0e54f0-7d3a-4a5e-9c43-6a44bde1b0a1}", item), "rejected"},
      {batch_frame("0b0e54f07d3a4a5e9c436a44bde1b0a1", item), "rejected"},
      {R"({"type":"live_note_batch","batch":{"id":"0b0e54f0-7d3a-4a5e-9c43-6a44bde1b0a1","sequence":2147483648,)"
       R"("started_at_ms":2,"items":[],"created_at":"c"}})",
       "rejected"},
      {batch_frame("0b0e54f0-7d3a-4a5e-9c43-6a44bde1b0a1",
                   R"({"category":"c","text":"t","source_segment_ids":[],"confidence":1e39})"),
       R"({"id":"0b0e54f0-7d3a-4a5e-9c43-6a44bde1b0a1","sequence":1,"started_at_ms":2,"items":[{"category":"c",)"
       R"("text":"t","source_segment_ids":[],"confidence":null}],"created_at":"c"})"},
      {batch_frame("0b0e54f0-7d3a-4a5e-9c43-6a44bde1b0a1", R"({"category":"c","text":"t","source_segment_ids":[]})"),
       "rejected"},
      // Signals: no TTL keys round-trip without them; closed sets; booleans only as booleans.
      {signal_frame(""), signal_written_head + R"("replacement_key":"k","confidence":0.5,"sensitivity":"standard",)" +
                             R"("scope":)" + kScope + R"(,"constraints":)" + kConstraints +
                             R"(,"provenance":{"source_kind":"playbook"}})"},
      {signal_frame(R"("remaining_ttl_ms":-1,)"), "rejected"},
      {signal_frame(R"("expires_at_ms":9,"remaining_ttl_ms":3,)"),
       signal_written_head + R"("expires_at_ms":9,"remaining_ttl_ms":3,"replacement_key":"k","confidence":0.5,)" +
           R"("sensitivity":"standard","scope":)" + kScope + R"(,"constraints":)" + kConstraints +
           R"(,"provenance":{"source_kind":"playbook"}})"},
      {signal_frame(R"("tier":"pointer",)"), "rejected"},
      {signal_frame(R"("sensitivity":"relationship-safe",)"), "rejected"},
      {signal_frame("", kScope, R"({"source_kind":"p","source_id":"x","source_at":"t"})"),
       signal_written_head + R"("replacement_key":"k","confidence":0.5,"sensitivity":"standard","scope":)" +
           kScope + R"(,"constraints":)" + kConstraints + R"(,"provenance":{"source_kind":"p","source_id":"x",)" +
           R"("source_at":"t"}})"},
      {signal_frame("", R"({"team_id":"t","call_id":"c"})"), "rejected"},
      {R"({"type":"signal","signal":{"id":"s","tier":"beat","move_type":"m","text":"t","render_mode":"pointer",)"
       R"("status":"shown","created_at_ms":5,"replacement_key":"k","confidence":0.5,"sensitivity":"standard",)"
       R"("scope":)" + kScope + R"(,"constraints":{"show_while_customer_speaking":1,"hide_while_rep_speaking":true,)"
       R"("min_silence_ms":0},"provenance":{"source_kind":"p"}}})",
       "rejected"},
      // Not an object, not JSON, too deep, invalid UTF-8.
      {"3", "rejected"}, {"\"transcript\"", "rejected"}, {"null", "rejected"}, {"{", "rejected"},
      {std::string(200, '[') + std::string(200, ']'), "rejected"},
      {"{\"type\":\"transcript\",\"id\":\"a\",\"speaker\":\"r\xff\",\"text\":\"hi\"}", "rejected"},
  };
  for (const auto& row : rows) EXPECT_EQ(reread(row.frame), row.expected) << row.frame;
}

TEST(CallStreamServerMessageTest, AHugeFrameIsReadOrRefusedWhole) {
  const std::string text(10 * 1024 * 1024, 'a');
  auto message = json::parse<CallStreamServerMessage>(
      R"({"type":"transcript","id":"a","speaker":"rep","text":")" + text + R"("})");
  ASSERT_TRUE(message.ok());
  EXPECT_EQ(std::get<wire::TranscriptMessage>(*message).text.size(), text.size());
}

TEST(CallStreamTextsTest, ControlsAndPayloadsAreTheGoldenTexts) {
  const auto request = parse_uuid("0B0E54F0-7D3A-4A5E-9C43-6A44BDE1B0A1").value();
  const AudioActivityEvent activity{"call", 2, "customer", true, -5};
  const std::vector<std::pair<std::string, std::string>> rows{
      {ping_control(), R"({"type":"ping"})"},
      {stop_control(), R"({"type":"stop"})"},
      {audio_config_control(48000, std::string("far-field")),
       R"({"sample_rate":48000,"source":"rep","type":"audio_config","voice_focus":"far-field"})"},
      {audio_config_control(16000, std::nullopt),
       R"({"sample_rate":16000,"source":"rep","type":"audio_config","voice_focus":null})"},
      {call_processing_control(true), R"({"enabled":true,"type":"call_processing"})"},
      {signal_delivery_control(false), R"({"enabled":false,"type":"signal_delivery"})"},
      {signal_feedback_control("s-1", "shown"), R"({"outcome":"shown","signal_id":"s-1","type":"signal_feedback"})"},
      {customer_capture_unavailable_control(request),
       R"({"request_id":"0b0e54f0-7d3a-4a5e-9c43-6a44bde1b0a1","source":"customer","type":"capture_unavailable"})"},
      {audio_activity_control(activity), R"({"active":true,"at_ms":-5,"source":"customer","type":"audio_activity"})"},
      {json::to_text(activity), R"({"call_id":"call","stream_generation":2,"source":"customer","active":true,"at_ms":-5})"},
      {json::to_text(CallStreamEndedEvent{"call", 2, std::nullopt}),
       R"({"call_id":"call","stream_generation":2,"error":null})"},
      {json::to_text(LiveCallStreamStatus{}),
       R"({"active":false,"call_id":null,"stream_generation":null,"processing_enabled":false,"signals_enabled":false})"},
      {json::to_text(call_audio_status_event("call", 2, {"rep", std::nullopt, wire::CallAudioStatusKind::kWarning,
                                                         true, std::nullopt, std::nullopt, std::nullopt})),
       R"({"call_id":"call","stream_generation":2,"source":"rep","status":"warning"})"},
      // The service's own words reach the page without the credentials they carry.
      {json::to_text(call_audio_status_event(
           "call", 2, {"customer", std::nullopt, wire::CallAudioStatusKind::kFailed, std::nullopt,
                       std::string("Upload failed: https://s/l?X-Amz-Signature=9f&a=1 Authorization: Bearer eyJa.b.c"),
                       std::nullopt, std::nullopt})),
       R"({"call_id":"call","stream_generation":2,"source":"customer","status":"failed",)"
       R"("message":"Upload failed: https://s/l?X-Amz-Signature=[redacted]&a=1 Authorization: [redacted]"})"},
      {json::to_text(transcript_segment_event("call", 2, {"a", "rep", std::nullopt, {}, "hi", 7, false}, std::nullopt)),
       R"({"call_id":"call","stream_generation":2,"id":"a","speaker":"rep","speaker_index":null,"speaker_spans":[],)"
       R"("text":"hi","timestamp_ms":7,"is_final":false})"},
  };
  for (const auto& [text, expected] : rows) EXPECT_EQ(text, expected);
}

// The payloads as the fixtures show them: each fixture's service message, read and turned into its event,
// gives the fixture's payload again.
TEST(CallStreamTextsTest, PayloadsMatchTheSharedFixtures) {
  using voro::testing::contract_case;
  const auto payload = [](const std::string& file, const std::string& name) {
    return contract_case("events/" + file, name).at("payload");
  };
  const auto as_json = [](const std::string& text) { return nlohmann::json::parse(text); };
  const std::string call = "6f1c2b9e-4d1a-4c53-9a8e-1f2b3c4d5e6f";

  for (const auto* name : {"customer_named", "rep_provisional"}) {
    const auto expected = payload("transcript-segment.json", name);
    nlohmann::json frame = expected;
    frame["type"] = "transcript";
    frame["started_at_ms"] = expected["timestamp_ms"];
    auto segment = json::from_value<wire::TranscriptMessage>(frame);
    ASSERT_TRUE(segment.ok()) << name;
    std::optional<std::string> speaker_name;
    if (expected.contains("speaker_name")) speaker_name = expected["speaker_name"].get<std::string>();
    EXPECT_EQ(as_json(json::to_text(transcript_segment_event(call, 1, *segment, speaker_name))), expected) << name;
  }

  const auto batch_payload = payload("live-note-batch.json", "one_item");
  auto batch = json::from_value<wire::LiveNoteBatch>(batch_payload);
  ASSERT_TRUE(batch.ok());
  EXPECT_EQ(as_json(live_note_batch_event(call, 1, *batch).text), batch_payload);

  for (const auto* name : {"updated", "listening"}) {
    const auto expected = payload("live-note-status.json", name);
    auto status = json::from_value<wire::LiveNoteStatusMessage>(expected);
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(as_json(json::to_text(LiveNoteStatusEvent{call, 1, status->status, status->updated_at})), expected);
  }

  for (const auto* name : {"service_rep_active", "service_customer_failed"}) {
    const auto expected = payload("call-audio-status.json", name);
    nlohmann::json frame = expected;
    frame["installed"] = true;  // read, never passed on
    auto status = json::from_value<wire::AudioStatusMessage>(frame);
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(as_json(json::to_text(call_audio_status_event(call, 1, *status))), expected) << name;
  }

  const auto signal_payload = payload("signal.json", "ambient");
  auto signal = json::from_value<wire::LiveSignal>(signal_payload);
  ASSERT_TRUE(signal.ok());
  EXPECT_EQ(as_json(signal_event(*signal, 1).text), signal_payload);

  EXPECT_EQ(as_json(json::to_text(AudioActivityEvent{call, 1, "customer", true, 1772442900123})),
            payload("audio-activity.json", "customer_started"));
  EXPECT_EQ(as_json(json::to_text(CallStreamEndedEvent{call, 1, std::nullopt})),
            payload("call-stream-ended.json", "clean"));
  EXPECT_EQ(as_json(json::to_text(CallStreamEndedEvent{
                call, 1, std::string("Live transcription connection was interrupted. Retry to reconnect.")})),
            payload("call-stream-ended.json", "interrupted"));
  EXPECT_EQ(as_json(json::to_text(LiveCallStreamStatus{})),
            contract_case("commands/live_call_stream_status.json", "idle").at("result"));
  EXPECT_EQ(as_json(json::to_text(LiveCallStreamStatus{true, call, 1, true, false})),
            contract_case("commands/live_call_stream_status.json", "active").at("result"));
}

TEST(StreamRulesTest, HousekeepingRepliesAndDroppedKinds) {
  const std::vector<std::tuple<std::string, bool, std::string>> rows{
      {R"({"type":"pong"})", true, "unknown"},
      {R"({"type":"ack","id":1})", true, "unknown"},
      {R"({"type":"Pong"})", false, "unknown"},
      {R"(["pong"])", false, "unknown"},
      {"not json", false, "unknown"},
      {R"({"type":"transcript"})", false, "transcript"},
      {R"({"type":"signal","signal":3})", false, "signal"},
      {R"({"type":"capture_integrity_ack"})", false, "unknown"},
      {R"({"type":7})", false, "unknown"},
  };
  for (const auto& [text, ignorable, kind] : rows) {
    EXPECT_EQ(ignorable_call_stream_control(text), ignorable) << text;
    EXPECT_EQ(dropped_message_kind(text), kind) << text;
  }
}

TEST(StreamRulesTest, ReadinessFollowsStageSourceStatusRateAndFocus) {
  using Kind = wire::CallAudioStatusKind;
  struct Row {
    std::string source;
    std::optional<std::string> stage;
    Kind status;
    std::optional<bool> installed;
    std::optional<std::uint32_t> rate;
    std::optional<std::string> focus;
    TranscriptionReadiness before;
    TranscriptionReadiness after;
  };
  const std::optional<std::string> none;
  const std::optional<std::string> t = std::string("transcription");
  const std::optional<std::string> near = std::string("near-field");
  const std::vector<Row> rows{
      {"rep", t, Kind::kActive, true, 16000, none, {}, {true, false}},
      {"rep", t, Kind::kActive, true, 16000, near, {}, {}},             // another focus than the stream's
      {"rep", t, Kind::kActive, true, 48000, none, {}, {}},             // another rate
      {"rep", t, Kind::kFailed, true, 48000, none, {true, false}, {true, false}},  // another rate keeps it
      {"rep", t, Kind::kFailed, true, 16000, none, {true, false}, {}},
      {"rep", t, Kind::kActive, true, std::nullopt, none, {}, {}},      // no rate: active changes nothing
      {"rep", t, Kind::kConnecting, std::nullopt, std::nullopt, none, {true, true}, {false, true}},
      {"rep", t, Kind::kActive, false, 16000, none, {}, {}},
      {"rep", std::string("capture"), Kind::kFailed, true, 16000, none, {true, true}, {true, true}},
      {"rep", none, Kind::kFailed, true, 16000, none, {true, true}, {true, true}},
      {"customer", t, Kind::kActive, true, std::nullopt, none, {}, {false, true}},
      {"customer", t, Kind::kActive, std::nullopt, std::nullopt, none, {}, {}},
      {"customer", t, Kind::kActive, false, std::nullopt, none, {false, true}, {false, true}},
      {"customer", t, Kind::kWarning, true, std::nullopt, none, {false, true}, {false, true}},
      {"customer", t, Kind::kFailed, true, std::nullopt, none, {true, true}, {true, false}},
      {"dial-in", t, Kind::kFailed, true, std::nullopt, none, {true, true}, {true, true}},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    const wire::AudioStatusMessage status{row.source, row.stage, row.status, row.installed,
                                          std::nullopt, row.rate, row.focus};
    EXPECT_EQ(readiness_after(status, 16000, std::nullopt, row.before), row.after) << "row " << i;
  }
  // With a profile configured, only a report of that profile makes the rep lane ready.
  const wire::AudioStatusMessage near_report{"rep", t, Kind::kActive, true, std::nullopt, 16000, near};
  EXPECT_EQ(readiness_after(near_report, 16000, near, {}), (TranscriptionReadiness{true, false}));
  const wire::AudioStatusMessage plain_report{"rep", t, Kind::kActive, true, std::nullopt, 16000, none};
  EXPECT_EQ(readiness_after(plain_report, 16000, near, {}), (TranscriptionReadiness{}));
}

TEST(StreamRulesTest, SignalScopeComparesTeamAgentCallInOrder) {
  const CallStreamScope stream{*parse_uuid("11111111-1111-4111-8111-111111111111"),
                               *parse_uuid("22222222-2222-4222-8222-222222222222"),
                               *parse_uuid("33333333-3333-4333-8333-333333333333")};
  const std::string team = "11111111-1111-4111-8111-111111111111";
  const std::string agent = "22222222-2222-4222-8222-222222222222";
  const std::string call = "33333333-3333-4333-8333-333333333333";
  const std::string other = "44444444-4444-4444-8444-444444444444";
  struct Row {
    wire::SignalScope scope;
    std::optional<std::string_view> mismatch;
  };
  const std::vector<Row> rows{
      {{team, agent, call, std::string("anyone")}, std::nullopt},
      {{"11111111111141118111111111111111", agent, "{33333333-3333-4333-8333-333333333333}", std::nullopt},
       std::nullopt},
      {{other, other, other, std::nullopt}, "team"},
      {{"not a uuid", agent, call, std::nullopt}, "team"},
      {{team, other, other, std::nullopt}, "agent"},
      {{team, agent, "", std::nullopt}, "call"},
  };
  for (const auto& row : rows) EXPECT_EQ(signal_scope_mismatch(row.scope, stream), row.mismatch) << row.scope.team_id;
}

TEST(StreamRulesTest, VoiceFocusProfiles) {
  EXPECT_EQ(*validate_voice_focus(std::nullopt), std::nullopt);
  EXPECT_EQ(*validate_voice_focus(std::string("   ")), std::nullopt);
  EXPECT_EQ(*validate_voice_focus(std::string(" NEAR-FIELD ")), std::string("near-field"));
  EXPECT_EQ(*validate_voice_focus(std::string("far-field")), std::string("far-field"));
  EXPECT_EQ(validate_voice_focus(std::string("far field")).error(), "unsupported Voice Focus profile");
}

TEST(SpeakerTimelineTest, OneNameWithinToleranceOrNone) {
  SpeakerTimeline timeline;
  timeline.spans = {{"Dana", 1000, 2000}, {"Lee", 5100, 6000}, {"Dana", 5500, 5600}, {"Lee", 9000, 9100}};
  struct Row {
    std::int64_t at;
    std::optional<std::string> name;
  };
  const std::vector<Row> rows{
      {3500, "Dana"},  // 1500 after the end: bound included
      {3501, std::nullopt},
      {-500, "Dana"},  // 1500 before the start
      {5550, std::nullopt},  // two names
      {10600, "Lee"},
      {20000, std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(speaker_name_at(&timeline, row.at), row.name) << row.at;
  EXPECT_EQ(speaker_name_at(nullptr, 1500), std::nullopt);
  start_active_speaker_polling(&timeline);
  EXPECT_TRUE(timeline.spans.empty());
  EXPECT_EQ(speaker_name_at(&timeline, 1500), std::nullopt);
}

TEST(StreamUrlTest, SchemesAndTheEncodedId) {
  const std::string id = "6f1c2b9e-4d1a-4c53-9a8e-1f2b3c4d5e6f";
  EXPECT_EQ(*stream_url_for("https://h/x", id), "wss://h/x/v1/calls/" + id + "/stream");
  EXPECT_EQ(*stream_url_for("http://127.0.0.1:9", id), "ws://127.0.0.1:9/v1/calls/" + id + "/stream");
  EXPECT_EQ(stream_url_for("HTTPS://h", id).error(), "unsupported Voro service URL: HTTPS://h");
  EXPECT_EQ(stream_url_for("ftp://h", id).error(), "unsupported Voro service URL: ftp://h");
  EXPECT_EQ(*stream_url_for("http://h", "a/../b?c"), "ws://h/v1/calls/a%2F..%2Fb%3Fc/stream");
}

}  // namespace
}  // namespace voro::live
