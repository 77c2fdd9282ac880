#include "protocol/precall_dossier.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "protocol/minimal_output.h"
#include "protocol/read_outcome.h"

namespace voro::protocol::precall {
namespace {

using testing::expect_minimal_outputs;
using testing::minimal_output;
using testing::OutcomeRow;
using testing::read_outcome;
using testing::value_outcome;

constexpr std::string_view kMeeting = R"({"id":"e1","title":"Demo","startMs":-1,"endMs":1700000000000})";
constexpr std::string_view kMeetingOut =
    R"({"id":"e1","title":"Demo","startMs":-1,"endMs":1700000000000,"attendees":[]})";

TEST(PrecallDossierRecords, MinimalObjectsWriteExactly) {
  expect_minimal_outputs({
      minimal_output<PrecallDossierRequest>(R"({"attendeeEmails":[],"tzOffsetMinutes":0})"),
      minimal_output<DossierMeeting>(R"({"id":"","title":"","startMs":0,"endMs":0,"attendees":[]})"),
      minimal_output<DossierFact>(R"({"factKey":"","value":"","category":"","sourceLabel":"","sourceAt":""})"),
      minimal_output<DossierSource>(R"({"label":"","confidence":"confirmed"})"),
      minimal_output<DossierThread>(R"({"subject":"","lastTsMs":0,"direction":"fromThem","gist":"","openLoop":false})"),
      minimal_output<WaitingOn>(R"({"who":"you","ask":"","sinceTsMs":0})"),
      minimal_output<DossierPerson>(R"({"name":"","sources":[],"threads":[],"inCrm":false,"rememberedFacts":[]})"),
      minimal_output<MeetingBrief>(
          R"({"priority":"","questions":[],"competitors":[],"sources":[],"confidence":"confirmed"})"),
      minimal_output<PrecallDossierResponse>(
          R"({"meeting":{"id":"","title":"","startMs":0,"endMs":0,"attendees":[]},"people":[],"degradedReasons":[]})"),
  });
}

TEST(PrecallDossierRecords, RequestBody) {
  PrecallDossierRequest request;
  request.tz_offset_minutes = -300;
  EXPECT_EQ(json::to_text(request), R"({"attendeeEmails":[],"tzOffsetMinutes":-300})");
  request.event_id = "evt";
  request.attendee_emails = {"a@example.com"};
  EXPECT_EQ(json::to_text(request), R"({"eventId":"evt","attendeeEmails":["a@example.com"],"tzOffsetMinutes":-300})");
}

// The service's answer, read from text.
TEST(PrecallDossierRecords, AnswerFromText) {
  const std::string only_meeting = R"({"meeting":)" + std::string(kMeeting) + "}";
  const std::string only_meeting_out =
      R"({"meeting":)" + std::string(kMeetingOut) + R"(,"people":[],"degradedReasons":[]})";
  const std::string with = R"({"meeting":)" + std::string(kMeeting) + ",";
  struct OwnedRow {
    std::string input;
    std::string expected;
  };
  const OwnedRow rows[] = {
      {only_meeting, only_meeting_out},
      {with + R"("anchorKind":null,"objective":null,"brief":null})", only_meeting_out},
      {with + R"("people":null})", "invalid type: null, expected a sequence"},
      {with + R"("degradedReasons":null})", "invalid type: null, expected a sequence"},
      {with + R"("anchorKind":"UpcomingMeeting"})",
       "unknown variant `UpcomingMeeting`, expected one of `upcomingMeeting`, `pastMeeting`, `emailContact`"},
      {with + R"("people":[{"name":"Ann","threads":[{"subject":"s","lastTsMs":1,"direction":{"fromYou":null},)"
              R"("gist":"g"}],"waitingOn":null,"relationshipThread":null}]})",
       R"({"meeting":)" + std::string(kMeetingOut) +
           R"(,"people":[{"name":"Ann","sources":[],"threads":[{"subject":"s","lastTsMs":1,"direction":"fromYou",)"
           R"("gist":"g","openLoop":false}],"inCrm":false,"rememberedFacts":[]}],"degradedReasons":[]})"},
      {with + R"("people":[{"name":"Ann"},{"name":"Bo","threads":[{"subject":"s","lastTsMs":1,)"
              R"("direction":"fromYou"}]}]})",
       "missing field `gist`"},
      {with + R"("people":[{"name":"Ann","relationshipThread":{"subject":"s","gist":"g"}}]})",
       "missing field `factKey`"},
      {with + R"("brief":{"priority":"high","sources":[{"label":"invite"}]}})", "missing field `confidence`"},
      {R"({"meeting":{"id":"e","title":"t","startMs":1.0,"endMs":2}})",
       "invalid type: floating point `1.0`, expected i64"},
      {R"({"meeting":{"id":"e","title":"t","startMs":1e3,"endMs":2}})",
       "invalid type: floating point `1000.0`, expected i64"},
      {R"({"meeting":{"id":"e","title":"t","startMs":9223372036854775808,"endMs":2}})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"meeting":{"id":"e","title":"t","startMs":1}})", "missing field `endMs`"},
      {R"({"meeting":["e","t",1,2]})",
       R"({"meeting":{"id":"e","title":"t","startMs":1,"endMs":2,"attendees":[]},"people":[],"degradedReasons":[]})"},
  };
  for (const OwnedRow& row : rows) EXPECT_EQ(read_outcome<PrecallDossierResponse>(row.input), row.expected);
  EXPECT_EQ(read_outcome<DossierFact>(R"(["k","v","c","l"])"),
            "invalid length 4, expected struct DossierFact with 5 elements");
  EXPECT_EQ(read_outcome<DossierSource>(R"(["l","likely","x"])"), "trailing characters");
}

// The `dossier` argument the onboarding window hands back: an already parsed value.
TEST(PrecallDossierRecords, DossierArgument) {
  const OutcomeRow rows[] = {
      {R"({"meeting":{"id":"e","title":"t","startMs":-5,"endMs":2}})",
       R"({"meeting":{"id":"e","title":"t","startMs":-5,"endMs":2,"attendees":[]},"people":[],"degradedReasons":[]})"},
      {R"({"people":[]})", "missing field `meeting`"},
      {R"({"meeting":null})", "invalid type: null, expected struct DossierMeeting"},
      {R"({"meeting":{"id":"e","title":"t","startMs":1.0,"endMs":2}})",
       "invalid type: floating point `1.0`, expected i64"},
      {R"({"meeting":["e","t",1,2],"people":null})", "invalid type: null, expected a sequence"},
      {R"({"meeting":["e","t",1]})", "invalid length 3, expected struct DossierMeeting with 8 elements"},
      {R"({"meeting":["e","t",1,2],"people":[{"name":"Ann","inCrm":null}]})", "invalid type: null, expected a boolean"},
      {R"({"meeting":["e","t",1,2],"anchorKind":"UpcomingMeeting"})",
       "unknown variant `UpcomingMeeting`, expected one of `upcomingMeeting`, `pastMeeting`, `emailContact`"},
      {R"({"meeting":["e","t",1,2],"brief":["p"]})", "invalid length 6, expected struct MeetingBrief with 7 elements"},
      {R"({"meeting":["e","t",1,2],"people":[["Ann",null,null,null,null,[["web","likely"]]]],"x":{"y":[1]}})",
       R"({"meeting":{"id":"e","title":"t","startMs":1,"endMs":2,"attendees":[]},"people":[{"name":"Ann",)"
       R"("sources":[{"label":"web","confidence":"likely"}],"threads":[],"inCrm":false,"rememberedFacts":[]}],)"
       R"("degradedReasons":[]})"},
      {R"({"meeting":["e","t",1,2],"people":[{"name":"Ann","sources":[["web"]]}]})",
       "invalid length 1, expected struct DossierSource with 2 elements"},
      {R"({"meeting":["e","t",1,2],"people":[{"name":"Ann","sources":[["web","likely",1]]}]})",
       "invalid length 3, expected fewer elements in array"},
      {R"({"meeting":["e","t",1,2],"people":[{"name":"Ann","threads":[{"subject":"s","lastTsMs":1,"gist":"g"}]}]})",
       "missing field `direction`"},
      {R"("dossier")", R"(invalid type: string "dossier", expected struct PrecallDossierResponse)"},
      {"null", "invalid type: null, expected struct PrecallDossierResponse"},
      {"[]", "invalid length 0, expected struct PrecallDossierResponse with 6 elements"},
  };
  for (const OutcomeRow& row : rows) {
    EXPECT_EQ(value_outcome<PrecallDossierResponse>(row.input), row.expected) << row.input;
  }
}

TEST(PrecallDossierRecords, EnumerationForms) {
  const OutcomeRow rows[] = {
      {R"("likely")", R"("likely")"},
      {R"({"likely":null})", R"("likely")"},
      {R"("Likely")", "unknown variant `Likely`, expected `confirmed` or `likely`"},
      {R"({"likely":1})", "invalid type: integer `1`, expected unit"},
      {R"({"likely":null,"confirmed":null})", "invalid value: map, expected map with a single key"},
      {"1", "invalid type: integer `1`, expected string or map"},
  };
  for (const OutcomeRow& row : rows) EXPECT_EQ(value_outcome<Confidence>(row.input), row.expected) << row.input;
  EXPECT_EQ(read_outcome<Confidence>(R"({"likely":null})"), R"("likely")");
  EXPECT_EQ(read_outcome<WaitingParty>(R"("them")"), R"("them")");
}

// What the meeting window is given, handed back by the onboarding window, reads to the same dossier.
TEST(PrecallDossierRecords, WrittenDossierReadsBackFromTheArgument) {
  const std::string answer =
      R"({"meeting":{"id":"e","title":"t","startMs":1,"endMs":2,"location":"HQ","meetingUrl":"https://m",)"
      R"("description":"d","attendees":[{"name":"Ann","email":"a@x.com","organizer":true}]},"people":[{"name":"Ann",)"
      R"("title":"CFO","company":"Acme","companyBlurb":"b","linkedinUrl":"l","sources":[{"label":"web",)"
      R"("confidence":"likely"}],"threads":[{"subject":"s","lastTsMs":3,"direction":"fromThem","gist":"g",)"
      R"("openLoop":true}],"waitingOn":{"who":"them","ask":"pricing","sinceTsMs":4},"opener":"o","inCrm":true,)"
      R"("contactId":"c","contactProposalId":"p","lastCallSnippet":"q","rememberedFacts":[{"factKey":"k","value":"v",)"
      R"("category":"c","sourceLabel":"s","sourceAt":"t"}],"relationshipThread":{"factKey":"r","value":"v",)"
      R"("category":"c","sourceLabel":"s","sourceAt":"t"}}],"degradedReasons":["calendar"],"anchorKind":"pastMeeting",)"
      R"("objective":"close","brief":{"priority":"high","questions":["why"],"personSummary":"ps",)"
      R"("companySummary":"cs","competitors":["X"],"sources":[],"confidence":"confirmed"}})";
  const auto from_service = json::parse<PrecallDossierResponse>(answer);
  ASSERT_TRUE(from_service) << from_service.error().text();
  const std::string written = json::to_text(*from_service);
  EXPECT_EQ(written, answer);
  EXPECT_EQ(value_outcome<PrecallDossierResponse>(written), written);

  const std::optional<PrecallDossierResponse> none;
  EXPECT_EQ(json::to_text(none), "null");
  const std::optional<PrecallDossierResponse> published = *from_service;
  EXPECT_EQ(json::to_text(published), answer);
}

}  // namespace
}  // namespace voro::protocol::precall
