#include "act/provider_results.h"

#include <gtest/gtest.h>

namespace voro::act {
namespace {

TEST(ProviderResults, TurnsEachAnswerIntoOneSentence) {
  constexpr bool kMeet = true;  // the step asked for a Meet link
  const std::tuple<const char*, const char*, bool, const char*> cases[] = {
      {"composio_gmail_send", " email SENT. ", false, "Email sent."},
      {"composio_gmail_send", "Email sent", false, "Email sent"},
      {"composio_gmail_reply", R"({"id":"m1","labelIds":["INBOX","SENT"]})", false, "Email sent."},
      {"composio_gmail_send", R"({"data":{"message":{"id":"m1","threadId":"t1"}}})", false, "Email sent."},
      {"composio_gmail_send", R"({"id":"m1"})", false, R"({"id":"m1"})"},
      {"composio_gmail_send", R"({"id":" ","labelIds":["SENT"],"x":{"id":"m2","thread_id":"t"}})", false, "Email sent."},
      {"composio_calendar_create_event", "  ", kMeet, "Calendar invite sent."},
      {"composio_calendar_create_event", "Booked it for Friday", kMeet, "Booked it for Friday"},
      {"composio_calendar_create_event", "oK", kMeet, "Calendar invite sent, but Google did not add a Meet link."},
      {"composio_calendar_create_event", R"({"id":"e1","status":"confirmed"})", !kMeet, "Calendar invite sent."},
      {"composio_calendar_create_event", R"({"hangoutLink":"https://meet.google.com/abc-defg-hij"})", kMeet,
       "Calendar invite sent. Google Meet: https://meet.google.com/abc-defg-hij"},
      {"composio_calendar_create_event", "Created calendar event (https://meet.google.com/abc-defg-hij).", !kMeet,
       "Calendar invite sent. Google Meet: https://meet.google.com/abc-defg-hij"},
      {"composio_calendar_update_event", R"({"status":"confirmed"})", false, "Meeting updated."},
      {"composio_calendar_update_event", "Moved to 3pm", false, "Moved to 3pm"},
      {"composio_calendar_delete_event", "", false, "Meeting cancelled."},
      {"composio_drive_move_file", " moved ", false, " moved "},
  };
  for (const auto& [action, message, meet, expected] : cases) {
    EXPECT_EQ(humanize_composio_result(action, message, meet), expected) << action << " " << message;
  }
  EXPECT_EQ(failed_step_text("composio_calendar_create_event", " Calendar quota exceeded \n"), "Calendar quota exceeded");
  const std::pair<std::string_view, std::string_view> unexplained[] = {
      {"composio_calendar_create_event", "Google Calendar couldn't complete this action. Try again in a moment."},
      {"composio_gmail_reply", "Gmail couldn't complete this action. Try again in a moment."},
      {"composio_drive_attach_to_gmail", "Gmail couldn't complete this action. Try again in a moment."},
      {"composio_drive_move_file", "Google Drive couldn't complete this action. Try again in a moment."},
      {"composio_slack_post", "The connected service couldn't complete this action. Try again in a moment."},
  };
  for (const auto& [action, text] : unexplained) EXPECT_EQ(failed_step_text(action, " "), text) << action;
}

// A step the provider took but has not carried out says neither that it is done nor that it failed; a Gmail send's
// text always holds the words the confirm card shows as "Send status pending".
TEST(ProviderResults, APendingStepSaysItIsNotConfirmedYet) {
  constexpr Pending kQueued = Pending::kQueued;
  constexpr Pending kUnconfirmed = Pending::kUnconfirmed;
  const std::tuple<const char*, const char*, Pending, const char*> cases[] = {
      {"composio_gmail_send", " Email queued for delivery ", kQueued, "Email queued for delivery"},
      {"composio_gmail_reply", "Finishing send to https://h/t?access_token=ya29", kUnconfirmed,
       "Finishing send to https://h/t?access_token=[redacted]"},
      {"composio_gmail_send", R"({"id":"m1","labelIds":["SENT"]})", kQueued, "Email queued for delivery."},
      {"composio_drive_attach_to_gmail", "", kQueued, "Email queued for delivery."},
      {"composio_gmail_send", "Accepted", kUnconfirmed,
       "Send status pending: Gmail didn't confirm the send. Check Sent before trying again."},
      {"composio_calendar_create_event", "Invite will go out shortly", kQueued,
       "Google Calendar hasn't confirmed this yet. Check it before trying again."},
      {"composio_calendar_delete_event", R"({"id":"e1"})", kUnconfirmed,
       "Google Calendar hasn't confirmed this yet. Check it before trying again."},
      {"composio_slack_post", " ", kQueued,
       "The connected service hasn't confirmed this yet. Check it before trying again."},
  };
  for (const auto& [action, message, why, expected] : cases) {
    EXPECT_EQ(pending_step_text(action, message, why), expected) << action << " " << message;
  }
}

TEST(ProviderResults, FindsMeetLinksAndSentEvidence) {
  EXPECT_EQ(extract_meet_url("join https://meet.google.com/abc-defg-hij."), "https://meet.google.com/abc-defg-hij");
  EXPECT_EQ(extract_meet_url("(https://meet.google.com/abc,)"), "https://meet.google.com/abc");
  EXPECT_EQ(extract_meet_url("no link"), std::nullopt);
  EXPECT_EQ(extract_google_meet_link(nlohmann::json::parse(
                R"({"a":{"uri":"https://meet.google.com/x-y"},"b":"https://meet.google.com/z"})")),
            "https://meet.google.com/x-y");
  nlohmann::json deep = {{"id", "m"}, {"threadId", "t"}};
  for (int i = 0; i < 13; ++i) deep = nlohmann::json::array({deep});
  EXPECT_FALSE(gmail_message_has_sent_evidence(deep));
  EXPECT_TRUE(gmail_message_has_sent_evidence(deep[0]));
  // A draft has an id and a thread too: it is no proof of a send, and it is found as a draft.
  const auto draft = nlohmann::json::parse(R"({"id":"r1","message":{"id":"m1","threadId":"t1","labelIds":["DRAFT"]}})");
  EXPECT_FALSE(gmail_message_has_sent_evidence(draft));
  EXPECT_TRUE(gmail_message_is_draft(draft));
  EXPECT_FALSE(gmail_message_is_draft(nlohmann::json::parse(R"({"id":"m1","labelIds":["DRAFT","SENT"]})")));
  EXPECT_TRUE(gmail_message_is_pending("  Email QUEUED for delivery"));
  EXPECT_FALSE(gmail_message_is_pending("Email sent"));
}

TEST(ProviderResults, LabelsProviders) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"GOOGLE_DRIVE", "Google Drive"}, {"google", "Gmail"}, {"googlecalendar", "Google Calendar"},
      {"Microsoft_Outlook", "Outlook"}, {"hubspot", "HubSpot"}, {"attio", "Attio"}, {"Pipedrive", "pipedrive"},
  };
  for (const auto& [id, label] : cases) EXPECT_EQ(provider_label(id), label);
}

}  // namespace
}  // namespace voro::act
