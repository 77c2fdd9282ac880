#include "act/preview.h"

#include <gtest/gtest.h>

#include "act/compose.h"
#include "protocol/json/record.h"

namespace voro::act {
namespace {

using nlohmann::json;
using protocol::ActionStep;

ActionStep step(std::string action, json params, std::string description = "") {
  return {std::move(action), std::move(params), std::move(description)};
}

json written(const auto& value) { return json::parse(protocol::json::to_text(value)); }

TEST(ActPreview, WritesAServicePlanWithItsCardsInOrder) {
  const std::vector<ActionStep> steps = {
      step("composio_calendar_create_event",
           {{"title", "Pilot review"}, {"start_iso", "2026-03-06T15:00:00"}, {"duration_minutes", 30},
            {"attendees", {"Dana <Dana@Acme.io>", 7, "nobody"}}},
           "Create the pilot review"),
      step("composio_drive_move_file", {{"drive_file_row_id", "r-9"}, {"folder", "Deals"}}, "  "),
  };
  ActPreview preview;
  preview.summary = "Book the review and file the deck";
  preview.steps = {"Create the pilot review", "Move the deck"};
  preview.risk_level = protocol::RiskLevel::kMedium;
  preview.email = email_preview(steps);
  preview.calendars = calendar_previews(steps);
  preview.drive = drive_preview(steps);
  ASSERT_EQ(preview.calendars.size(), 1u);
  preview.calendars[0].tz_label = "ET";  // the machine's own label otherwise
  EXPECT_EQ(protocol::json::to_text(preview),
            R"({"summary":"Book the review and file the deck","steps":["Create the pilot review","Move the deck"],)"
            R"("risk_level":"medium","email":null,"calendars":[{"action":"composio_calendar_create_event",)"
            R"("title":"Pilot review","start_iso":"2026-03-06T15:00:00","duration_minutes":30,)"
            R"("attendees":["dana@acme.io"],"add_meet":true,"tz_label":"ET"}],"calendar_delete":null,)"
            R"("calendar_update":null,"calendar_attendees":null,"scheduling_proposal":null,"scheduling_reply":null,)"
            R"("drive":{"action":"composio_drive_move_file","file_name":"Drive file r-9","share_recipient":null,)"
            R"("destination_folder":"Deals","summary":"  "}})");
}

TEST(ActPreview, BuildsTheEmailCardFromTheFirstMailStep) {
  struct Case {
    std::vector<ActionStep> steps;
    json card;  // null: no card
  };
  const Case cases[] = {
      {{step("composio_gmail_reply", {{"to", "a@b.co"}, {"subject", "Re: x"}, {"body", "ok"}}),
        step("composio_gmail_send", {{"to", "c@d.co"}})},
       {{"action", "composio_gmail_reply"}, {"to", "a@b.co"}, {"subject", "Re: x"}, {"body", "ok"},
        {"editable_recipient", false}}},
      {{step("composio_gmail_send", {{"to", "  USER@Example.com "}, {"subject", 3}})},
       {{"action", "composio_gmail_send"}, {"to", nullptr}, {"subject", nullptr}, {"body", ""},
        {"editable_recipient", true}}},
      {{step("composio_gmail_send", {{"to", " dana@acme.io "}, {"body", 5}})},
       {{"action", "composio_gmail_send"}, {"to", " dana@acme.io "}, {"subject", nullptr}, {"body", ""},
        {"editable_recipient", true}}},
      {{step("mail_compose", {{"to", "a@b.co"}})},
       {{"action", "composio_gmail_send"}, {"to", "a@b.co"}, {"subject", nullptr}, {"body", ""},
        {"editable_recipient", true}}},
      {{step("composio_drive_attach_to_gmail", {{"drive_file_row_id", "r-1"}})},
       {{"action", "composio_drive_attach_to_gmail"}, {"to", nullptr}, {"subject", nullptr}, {"body", ""},
        {"editable_recipient", true}, {"drive_attachment", "Drive file r-1"}}},
      {{step("composio_drive_move_file", json::object())}, nullptr},
      {{step("composio_gmail_send", json::array())},
       {{"action", "composio_gmail_send"}, {"to", nullptr}, {"subject", nullptr}, {"body", ""},
        {"editable_recipient", true}}},
  };
  for (const Case& c : cases) {
    const auto card = email_preview(c.steps);
    EXPECT_EQ(card ? written(*card) : json(nullptr), c.card) << c.card.dump();
  }
}

TEST(ActPreview, ReadsCalendarAndDriveCardsLeniently) {
  const auto calendars = calendar_previews({
      step("composio_calendar_create_event", {{"duration_minutes", 30.5}, {"add_meet", "no"}}),
      step("composio_gmail_send", json::object()),
      step("composio_calendar_create_event", {{"duration_minutes", -15}, {"add_meet", false}, {"attendees", "x"}}),
  });
  ASSERT_EQ(calendars.size(), 2u);
  EXPECT_EQ(calendars[0].duration_minutes, std::nullopt);
  EXPECT_TRUE(calendars[0].add_meet);
  EXPECT_EQ(calendars[1].duration_minutes, -15);
  EXPECT_FALSE(calendars[1].add_meet);
  EXPECT_TRUE(calendars[1].attendees.empty());
  EXPECT_TRUE(calendar_previews({}).empty());

  EXPECT_EQ(drive_preview({step("composio_drive_move_file", json::object(), " ")})->file_name, std::nullopt);
  EXPECT_EQ(drive_preview({step("composio_drive_move_file", json::object(), " Q3 deck ")})->file_name, " Q3 deck ");
  EXPECT_FALSE(drive_preview({step("composio_drive_attach_to_gmail", json::object())}));
}

TEST(ActPreview, LeavesOutTheRecipientChoiceAndZoneLabelButWritesNullCards) {
  const json preview = written(ActPreview{});
  EXPECT_FALSE(preview.contains("email_recipients"));
  EXPECT_FALSE(preview.contains("tz_label"));
  for (const char* key : {"email", "calendar_delete", "calendar_update", "calendar_attendees", "scheduling_proposal",
                          "scheduling_reply", "drive"}) {
    EXPECT_TRUE(preview.at(key).is_null()) << key;
  }
  EXPECT_EQ(preview.at("calendars"), json::array());
}

TEST(RecipientPicker, OffersTheUsableCandidatesOnly) {
  const json candidates = {{{"email", "dana@acme.io"}, {"source", "crm"}, {"display_name", 7}},
                           {{"email", "x@y.z"}},
                           "nobody",
                           {{"email", "lee@acme.io"}, {"source", "gmail"}, {"display_name", "Lee"}}};
  const auto picker = email_recipient_picker_preview("email acme about the pilot", "Who should get it?",
                                                     json{{"recipient_candidates", candidates}});
  ASSERT_TRUE(picker);
  const json written_picker = written(*picker);
  EXPECT_EQ(written_picker.at("risk_level"), "high");
  EXPECT_EQ(written_picker.at("email_recipients").at("base_intent"), "email acme about the pilot");
  EXPECT_EQ(written_picker.at("email_recipients").at("candidates"),
            json::parse(R"([{"email":"dana@acme.io","source":"crm"},)"
                        R"({"email":"lee@acme.io","display_name":"Lee","source":"gmail"}])"));
  for (const json& details : {json{{"recipient_candidates", json::array()}}, json{{"recipient_candidates", "x"}},
                              json{{"recipient_candidates", {{{"email", "a@b.c"}}}}}}) {
    EXPECT_FALSE(email_recipient_picker_preview("r", "s", details)) << details.dump();
  }
  EXPECT_FALSE(email_recipient_picker_preview("r", "s", std::nullopt));
}

TEST(RecipientPicker, RewritesTheRequestWithThePickedAddress) {
  const std::tuple<const char*, const char*> cases[] = {
      {"email old@acme.io and cc old@acme.io", "email new@acme.io and cc new@acme.io"},
      {"Email Dana Saying Hi there", "Send email to new@acme.io Saying Hi there"},
      {"write to dana about the pilot", "Send email to new@acme.io about the pilot"},
      {"email dana", "Send email to new@acme.io"},
  };
  for (const auto& [request, expected] : cases) {
    EXPECT_EQ(intent_with_selected_recipient(request, "new@acme.io"), expected);
  }
}

}  // namespace
}  // namespace voro::act
