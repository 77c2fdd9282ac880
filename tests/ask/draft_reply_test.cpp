#include "ask/draft_reply.h"

#include <gtest/gtest.h>

#include "protocol/json/record.h"
#include "support/contract_case.h"

namespace voro::ask {
namespace {

using protocol::wiki_draft::SurfaceHint;

std::string written(const DraftReplyEvent& event) { return protocol::json::to_text(event); }
// The fixtures say what is written; the key order is the record's and is checked on the texts themselves.
nlohmann::json fixture(const char* name) {
  return voro::testing::contract_case("events/draft-reply.json", name).at("payload");
}

TEST(DraftReplyRecordsTest, EventsLeaveOutWhatTheyDoNotCarry) {
  EXPECT_EQ(written(DraftReplyEvent::loading_event()), R"({"body":"","loading":true,"delivery":"notch"})");
  EXPECT_EQ(nlohmann::json::parse(written(DraftReplyEvent::loading_event())), fixture("loading"));

  protocol::wiki_draft::ThreadDraftReplyResponse response;
  response.body = "  Thanks Dana — the renewal quote is attached.\n";
  response.delivery = "inline";
  response.contact_id = "c-42";
  response.sources = {{"Renewal thread", "email"}};
  response.wiki_suggestions = std::vector<protocol::wiki_draft::WikiFactSuggestion>{
      {"renewal_month", "March", "Renews in March"}};
  const auto mapped = map_draft_response(response);
  ASSERT_TRUE(mapped);
  DraftReplyEvent notch{.body = mapped->body,
                        .loading = false,
                        .error = std::nullopt,
                        .sources = mapped->sources,
                        .contact_hint = mapped->contact_hint,
                        .contact_id = mapped->contact_id,
                        .delivery = "notch",
                        .wiki_suggestions = mapped->wiki_suggestions,
                        .permission_prompt = std::nullopt};
  EXPECT_EQ(nlohmann::json::parse(written(notch)), fixture("notch"));

  DraftReplyEvent failed{.body = "",
                         .loading = false,
                         .error = "not authenticated",
                         .sources = screen_only_sources(),
                         .contact_hint = std::nullopt,
                         .contact_id = std::nullopt,
                         .delivery = "notch",
                         .wiki_suggestions = {},
                         .permission_prompt = DraftPermissionPrompt{false, true}};
  EXPECT_EQ(nlohmann::json::parse(written(failed)), fixture("error_fallback"));
  EXPECT_EQ(written(failed).rfind(R"({"body":"","loading":false,"error":"not authenticated","sources":)", 0), 0U);
}

TEST(DraftReplyRecordsTest, AnswersWithoutABodyOrAContactAreMappedByTheirRules) {
  protocol::wiki_draft::ThreadDraftReplyResponse blank;
  blank.body = " \n\t";
  EXPECT_EQ(map_draft_response(blank).error(), "Draft came back empty — try again with the thread visible.");

  protocol::wiki_draft::ThreadDraftReplyResponse bare;
  bare.body = "Sounds good.";
  const auto mapped = map_draft_response(bare);
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->contact_hint, std::nullopt);
  EXPECT_TRUE(mapped->sources.empty());
  EXPECT_TRUE(mapped->wiki_suggestions.empty());
}

TEST(DraftReplyRulesTest, SurfaceHintsAndSyntheticThreads) {
  struct Case {
    const char* app;
    const char* title;
    SurfaceHint hint;
  };
  const Case cases[] = {
      {"Google Chrome", "Messaging | LinkedIn", SurfaceHint::kLinkedin},
      {"Mail", "New message in #deals — Slack", SurfaceHint::kSlack},
      {"Firefox", "Inbox - Gmail", SurfaceHint::kEmail},
      {"Microsoft Outlook", "Renewal", SurfaceHint::kEmail},
      {"Notes", "Ideas", SurfaceHint::kUnknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(infer_surface_hint({c.app, c.title, std::nullopt, std::nullopt}), c.hint) << c.app << " " << c.title;
  }

  const auto renewal = synthetic_email_context(std::nullopt, std::nullopt, "Renewal");
  EXPECT_EQ(protocol::json::to_text(renewal),
            R"({"app_name":"Mail","window_title":"Renewal — Contact","a11y_text":"From: \nSubject: Renewal"})");
  EXPECT_EQ(infer_surface_hint(renewal), SurfaceHint::kEmail);
  const auto named = synthetic_email_context("Dana", "dana@example.com", std::nullopt);
  EXPECT_EQ(named.window_title, "Email thread — Dana");
  EXPECT_EQ(named.a11y_text, "From: dana@example.com\nSubject: Email thread");
}

}  // namespace
}  // namespace voro::ask
