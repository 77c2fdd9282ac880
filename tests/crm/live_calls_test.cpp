// Registering and following a live call against the local Voro service: the bodies each command sends, what it
// answers, and the inputs for which it sends nothing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/uuid.h"
#include "crm/crm_service_fixture.h"

namespace voro::crm {
namespace {

using Json = nlohmann::json;
using net::ServerRequest;
using net::ServerResponse;

constexpr std::string_view kContact = "6f9619ff-8b86-4011-b42d-00c04fc964ff";
const Json kEmptyParticipants = {{"participants", Json::array()}};

class LiveCallTest : public CrmServiceTest {
 protected:
  void SetUp() override {
    CrmServiceTest::SetUp();
    for (const char* pattern : {"/v1/calls/start", "/v1/calls/identify", "/v1/calls/*/participants",
                                "/v1/calls/*/contact", "/v1/calls/*/consent", "/v1/calls/*/finalize",
                                "/v1/calls/*/retry-extraction"}) {
      service.route("POST", pattern, [](const ServerRequest& request) {
        return ServerResponse::json(200, {{"seen", request.path}});
      });
    }
    service.route("GET", "/v1/calls/*", [](const ServerRequest&) { return ServerResponse::json(200, {{"call", {}}}); });
  }
  Json start_body(Json args) {
    (void)call("live_call_start", std::move(args));
    Json body = last_body();
    body.erase("client_call_id");
    return body;
  }
};

TEST_F(LiveCallTest, StartSendsEveryKeyWithTheContactOnlyWhenItIsAUuid) {
  const Json all_null = {{"contact_id", nullptr},      {"platform", "zoom"},  {"output_device_class", nullptr},
                         {"identified_via", nullptr},  {"identification_confidence", nullptr},
                         {"meeting_url", nullptr},     {"external_calendar_event_id", nullptr},
                         {"title", nullptr},           {"caller_phone", nullptr}};
  const auto with = [&all_null](Json changes) {
    Json body = all_null;
    body.update(changes);
    return body;
  };
  const std::string upper = "6F9619FF-8B86-4011-B42D-00C04FC964FF";
  struct Case {
    Json args;
    Json body;
  };
  const Case cases[] = {
      {{{"platform", "zoom"}}, all_null},
      {{{"platform", "Zoom"}}, with({{"platform", "other"}})},
      {{{"platform", "facetime"}, {"contactId", upper}}, with({{"platform", "facetime"}, {"contact_id", upper}})},
      {{{"platform", "zoom"}, {"contactId", "{" + std::string(kContact) + "}"}},
       with({{"contact_id", "{" + std::string(kContact) + "}"}})},
      {{{"platform", "zoom"}, {"contactId", " " + std::string(kContact)}}, all_null},
      {{{"platform", "zoom"}, {"contactId", "not-a-uuid"}}, all_null},
      {{{"platform", "zoom"}, {"identificationConfidence", 1e300}}, all_null},
      {{{"platform", " zoom"},
        {"outputDeviceClass", "headphones"},
        {"identifiedVia", "manual"},
        {"meetingUrl", " https://meet.example/x "},
        {"externalCalendarEventId", "ev1"},
        {"title", ""},
        {"callerPhone", "+1 555"},
        {"contactId", nullptr}},
       with({{"platform", "other"},
             {"output_device_class", "headphones"},
             {"identified_via", "manual"},
             {"meeting_url", " https://meet.example/x "},
             {"external_calendar_event_id", "ev1"},
             {"title", ""},
             {"caller_phone", "+1 555"}})},
  };
  for (const auto& c : cases) EXPECT_EQ(start_body(c.args), c.body) << c.args;

  // The confidence goes out as the 32-bit float's value; the service's answer comes back unchanged.
  EXPECT_EQ(call("live_call_start", {{"platform", "zoom"}, {"identificationConfidence", 0.92}}),
            R"({"seen":"/v1/calls/start"})");
  EXPECT_THAT(service.requests().back().body, ::testing::HasSubstr(R"("identification_confidence":0.9200000166893005)"));
  (void)call("live_call_start", {{"platform", "zoom"}, {"identificationConfidence", 1}});
  EXPECT_THAT(service.requests().back().body, ::testing::HasSubstr(R"("identification_confidence":1.0,)"));

  // Every start is a new call.
  const auto starts = service.requests_to("POST", "/v1/calls/start");
  const std::string first = Json::parse(starts.at(0).body).at("client_call_id");
  const std::string second = Json::parse(starts.at(1).body).at("client_call_id");
  EXPECT_NE(first, second);
  EXPECT_TRUE(parse_uuid(first));
  EXPECT_EQ(first.size(), 36u);

  const auto before = service.requests().size();
  EXPECT_THAT(call("live_call_start", {{"contactId", std::string(kContact)}}), ::testing::HasSubstr("platform"));
  EXPECT_THAT(call("live_call_start", {{"platform", "zoom"}, {"identificationConfidence", "high"}}),
              ::testing::StartsWith("error: "));
  EXPECT_EQ(service.requests().size(), before);
}

TEST_F(LiveCallTest, IdentifySendsAttendeesWithAnAddressAndTheListsAsGiven) {
  const Json args = {
      {"attendeeEmails", {"dana@acme.io", " DANA@acme.io ", "no-at"}},
      {"attendees",
       {{{"name", "Dana"}, {"email", "dana@acme.io"}, {"contactId", std::string(kContact)}},
        {{"name", "   "}, {"email", " sam@acme.io "}},
        {{"name", "No Address"}, {"email", "no-at"}},
        {{"name", nullptr}, {"email", nullptr}},
        {{"email", "kim@acme.io"}}}},
      {"candidateNames", {"Dana", ""}},
      {"callerPhone", "+1 555"},
  };
  EXPECT_EQ(call("identify_call", args), R"({"seen":"/v1/calls/identify"})");
  EXPECT_EQ(last_body(), (Json{{"attendee_emails", {"dana@acme.io", " DANA@acme.io ", "no-at"}},
                               {"attendees",
                                {{{"email", "dana@acme.io"}, {"display_name", "Dana"}},
                                 {{"email", " sam@acme.io "}, {"display_name", nullptr}},
                                 {{"email", "kim@acme.io"}, {"display_name", nullptr}}}},
                               {"meeting_url", nullptr},
                               {"candidate_names", {"Dana", ""}},
                               {"external_calendar_event_id", nullptr},
                               {"caller_phone", "+1 555"}}));
  (void)call("identify_call", {{"attendeeEmails", Json::array()}, {"attendees", Json::array()},
                               {"candidateNames", Json::array()}});
  EXPECT_EQ(last_body().at("attendees"), Json::array());

  const auto before = service.requests().size();
  EXPECT_THAT(call("identify_call", {{"attendeeEmails", Json::array()}, {"attendees", {{{"email", 5}}}},
                                     {"candidateNames", Json::array()}}),
              ::testing::StartsWith("error: "));
  EXPECT_EQ(service.requests().size(), before);
}

TEST_F(LiveCallTest, ParticipantsFromTheCalendarOrTheWindowTitle) {
  const std::string padded = "  " + std::string(kContact) + "\t";
  struct Case {
    Json attendees;
    Json entries;  // empty: answered without a request
  };
  const Case cases[] = {
      {Json::array(), Json::array()},
      {{{{"contactId", std::string(kContact)}}, {{"name", " "}, {"email", "no-at"}}}, Json::array()},
      {{{{"name", " Dana Reyes "}, {"email", " dana@acme.io "}, {"contactId", padded}},
        {{"name", "Sam"}, {"email", "sam"}, {"contactId", "k-sam"}},
        {{"email", "kim@acme.io"}, {"name", nullptr}},
        {{"name", "Sam"}, {"email", "sam"}, {"contactId", "k-sam"}}},
       {{{"display_name", "Dana Reyes"}, {"email", "dana@acme.io"}, {"source", "calendar"},
         {"contact_id", std::string(kContact)}},
        {{"display_name", "Sam"}, {"email", nullptr}, {"source", "calendar"}, {"contact_id", nullptr}},
        {{"display_name", nullptr}, {"email", "kim@acme.io"}, {"source", "calendar"}, {"contact_id", nullptr}},
        {{"display_name", "Sam"}, {"email", nullptr}, {"source", "calendar"}, {"contact_id", nullptr}}}},
  };
  for (const auto& c : cases) {
    const auto before = service.requests().size();
    const std::string answer =
        call("live_call_set_participants", {{"callId", "c/1"}, {"names", {"x"}}, {"attendees", c.attendees}});
    if (c.entries.empty()) {
      EXPECT_EQ(answer, kEmptyParticipants.dump()) << c.attendees;
      EXPECT_EQ(service.requests().size(), before);
    } else {
      EXPECT_EQ(service.requests().back().target, "/v1/calls/c%2F1/participants");
      EXPECT_EQ(last_body(), (Json{{"participants", c.entries}}));
    }
  }

  for (const Json& blank : {Json(nullptr), Json(" \u3000 ")}) {
    const auto before = service.requests().size();
    EXPECT_EQ(call("live_call_set_caller_identity", {{"callId", "c1"}, {"displayName", blank}}),
              kEmptyParticipants.dump());
    EXPECT_EQ(service.requests().size(), before);
  }
  EXPECT_EQ(call("live_call_set_caller_identity", {{"callId", "c1"}, {"displayName", " Dana "}}),
            R"({"seen":"/v1/calls/c1/participants"})");
  EXPECT_EQ(service.requests().back().body,
            R"({"participants":[{"attendance_provenance":"observed","display_name":"Dana","identity_confidence":0.6,)"
            R"("identity_source":"platform_tag","source":"window_title"}]})");
}

TEST_F(LiveCallTest, ContactIsAttachedOnlyByAnExactUuid) {
  const std::string id(kContact);
  for (const std::string& form : {id, "urn:uuid:" + id, std::string("{6F9619FF-8B86-4011-B42D-00C04FC964FF}"),
                                  std::string("6f9619ff8b864011b42d00c04fc964ff")}) {
    (void)call("live_call_set_contact", {{"callId", "c1"}, {"contactId", form}});
    EXPECT_EQ(last_body(), (Json{{"contact_id", form}}));
  }
  const auto before = service.requests().size();
  for (const std::string& refused : {id + " ", std::string("k-dana"), std::string()}) {
    EXPECT_EQ(call("live_call_set_contact", {{"callId", "c1"}, {"contactId", refused}}),
              R"(error: "invalid contact_id")");
  }
  EXPECT_EQ(service.requests().size(), before);
}

TEST_F(LiveCallTest, ConsentFinalisationRetryHistoryAndDetail) {
  struct Case {
    std::string command;
    Json args;
    std::string request;  // method, target and body as sent
  };
  const Case cases[] = {
      {"live_call_confirm_consent", {{"callId", "c1"}},
       R"(POST /v1/calls/c1/consent {"consent_method":"rep_confirmed_disclosure_v1"})"},
      {"live_call_finalize", {{"callId", "c1"}},
       R"(POST /v1/calls/c1/finalize {"duration_seconds":null,"failure_reason":null})"},
      {"live_call_finalize", {{"callId", "c1"}, {"durationSeconds", 0}, {"failureReason", " live transcription failed"}},
       R"(POST /v1/calls/c1/finalize {"duration_seconds":0,"failure_reason":" live transcription failed"})"},
      {"live_call_finalize", {{"callId", "c1"}, {"durationSeconds", -5}},
       R"(POST /v1/calls/c1/finalize {"duration_seconds":-5,"failure_reason":null})"},
      {"live_call_retry_extraction", {{"callId", "c1"}}, "POST /v1/calls/c1/retry-extraction {}"},
      {"live_call_history", Json::object(), "GET /v1/calls/history "},
      {"live_call_detail", {{"callId", "c/1?x#y"}}, "GET /v1/calls/c%2F1%3Fx%23y "},
  };
  for (const auto& c : cases) {
    (void)call(c.command, c.args);
    const auto sent = service.requests().back();
    EXPECT_EQ(sent.method + " " + sent.target + " " + sent.body, c.request) << c.command;
    EXPECT_EQ(sent.header("content-type"), sent.body.empty() ? std::nullopt
                                                             : std::optional<std::string>("application/json"));
  }
  // The service's refusal comes back as it came.
  service.script_json("POST", "/v1/calls/gone/finalize", 404, {{"error", "call not_found"}});
  EXPECT_EQ(call("live_call_finalize", {{"callId", "gone"}}), R"(error: "{\"error\":\"call not_found\"}")");

  const auto before = service.requests().size();
  EXPECT_THAT(call("live_call_finalize", {{"callId", "c1"}, {"durationSeconds", 1.5}}), ::testing::StartsWith("error: "));
  EXPECT_EQ(service.requests().size(), before);
}

TEST_F(LiveCallTest, AnswersTheContractCases) {
  expect_contract_cases("live_call_set_participants", "POST", "/v1/calls/c1/participants");
  expect_contract_cases("live_call_set_caller_identity", "POST", "/v1/calls/c1/participants");
  expect_contract_cases("live_call_set_contact", "POST", "/v1/calls/c1/contact");
}

}  // namespace
}  // namespace voro::crm
