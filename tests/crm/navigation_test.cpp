#include "crm/navigation.h"

#include <gmock/gmock.h>

#include "crm/crm_fixture.h"
#include "support/contract_case.h"

namespace voro::crm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr auto kPanelOpened = "voro://notch-tier \"large\"";

struct Case {
  std::string name;
  bool gate_open;
  bool dragging;
  bool expansion_fails;
  std::string command;
  nlohmann::json args;
  std::string answer;
  std::vector<std::string> events;  // without the notch's own panel event
  bool expanded;
};

TEST_F(CrmTest, OpeningCommandsStoreOpenAndEmitInOrder) {
  const Case cases[] = {
      {"gate shut: stored and sent, the notch stays closed", false, false, false, "crm_open_contact",
       {{"contactId", "c-1"}}, "null",
       {R"(voro://notch-records-open {"sub_tab":"contacts","contact_id":"c-1"})"}, false},
      {"gate open: the workspace opens first", true, false, false, "crm_open_contact", {{"contactId", "c-1"}},
       "null", {kPanelOpened, R"(voro://notch-records-open {"sub_tab":"contacts","contact_id":"c-1"})"}, true},
      {"a drag keeps the window as it is", true, true, false, "home_open", {}, "null",
       {R"(voro://app-navigate {"section":"home"})"}, false},
      {"a failed expansion fails the call page and sends nothing", true, false, true, "crm_open_call_page",
       {{"callId", "k"}}, R"(error: "no screen")", {kPanelOpened}, false},
      {"a failed expansion is only logged for records", true, false, true, "notch_open_records",
       {{"subTab", "x"}, {"contactId", ""}}, "null",
       {kPanelOpened, R"(voro://notch-records-open {"sub_tab":"x","contact_id":""})"}, false},
      {"review queue without a filter", false, false, false, "crm_open_review_queue", {}, "null",
       {R"(voro://app-navigate {"section":"review"})", R"(voro://crm-review-queue {"source_filter":null})"}, false},
      {"call review", false, false, false, "crm_open_call_review", {{"callId", "k"}}, "null",
       {R"(voro://app-navigate {"section":"call"})",
        R"(voro://call-page-open {"call_id":"k","anchor_review":true})"},
       false},
      {"pipeline", false, false, false, "crm_open", {}, "null",
       {R"(voro://notch-records-open {"sub_tab":"pipeline","contact_id":null})"}, false},
      {"call library", false, false, false, "crm_open_call_library", {}, "null",
       {R"(voro://app-navigate {"section":"calls"})"}, false},
      {"morning brief", false, false, false, "morning_brief_open", {}, "null",
       {R"(voro://app-navigate {"section":"home"})"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gate_open = c.gate_open;
    state->drag_active = c.dragging;
    windows().failures.clear();
    if (c.expansion_fails) windows().failures["show"] = "no screen";
    (void)windows().hide("notch");
    take_events();

    EXPECT_EQ(call(c.command, c.args), c.answer);
    auto events = take_events();
    std::erase_if(events, [](const std::string& line) { return line.starts_with("voro://notch-panel"); });
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(notch().visible, c.expanded);
    if (c.expanded) {
      EXPECT_EQ(state->active_tier.get(), notch::NotchTier::kLarge);
    }
  }
}

TEST_F(CrmTest, EachSlotKeepsItsOwnTarget) {
  EXPECT_EQ(call("crm_open_contact", {{"contactId", "c-1"}}), "null");
  EXPECT_EQ(call("app_take_pending_section"), "null");
  EXPECT_EQ(call("notch_take_pending_records"), R"({"sub_tab":"contacts","contact_id":"c-1"})");
  EXPECT_EQ(call("crm_take_pending_contact"), "\"c-1\"");
  EXPECT_EQ(call("crm_take_pending_contact"), "null");

  EXPECT_EQ(call("crm_open_call_review", {{"callId", "k"}}), "null");
  EXPECT_EQ(call("crm_take_pending_review"), "null");
  EXPECT_EQ(call("app_take_pending_section"), "\"call\"");
  EXPECT_EQ(call("crm_take_pending_call_page"), R"({"call_id":"k","anchor_review":true})");
  EXPECT_EQ(call("crm_take_pending_call_page"), "null");

  EXPECT_EQ(call("crm_open_call_page", {{"callId", ""}, {"anchorReview", nullptr}}), "null");
  EXPECT_EQ(call("crm_take_pending_call_page"), R"({"call_id":"","anchor_review":false})");

  EXPECT_EQ(call("crm_open_review_queue", {{"sourceFilter", "revival"}}), "null");
  EXPECT_EQ(call("crm_take_pending_review_queue_filter"), "\"revival\"");
  EXPECT_EQ(call("crm_take_pending_review_queue_filter"), "null");
  EXPECT_EQ(call("crm_open_review_queue", {{"sourceFilter", "revival"}}), "null");
  EXPECT_EQ(call("crm_open_review_queue"), "null");
  EXPECT_EQ(call("crm_take_pending_review_queue_filter"), "null");
}

TEST_F(CrmTest, AFailedExpansionKeepsTheTargetAndAContactClearsTheCallPage) {
  windows().failures["show"] = "no screen";
  EXPECT_EQ(call("crm_open_call_page", {{"callId", "k"}, {"anchorReview", true}}), R"(error: "no screen")");
  EXPECT_EQ(call("crm_take_pending_call_page"), R"({"call_id":"k","anchor_review":true})");

  windows().failures.clear();
  EXPECT_EQ(call("crm_open_call_page", {{"callId", "k"}}), "null");
  EXPECT_EQ(call("crm_open_contact", {{"contactId", "c-2"}}), "null");
  EXPECT_EQ(call("crm_take_pending_call_page"), "null");
}

TEST_F(CrmTest, BadArgumentsStoreNothing) {
  EXPECT_THAT(call("crm_open_contact"), ::testing::StartsWith("error: \"invalid args `contactId`"));
  EXPECT_THAT(call("crm_open_call_page", {{"callId", "k"}, {"anchorReview", "yes"}}),
              ::testing::StartsWith("error: \"invalid args `anchorReview`"));
  EXPECT_THAT(call("notch_open_records"), ::testing::StartsWith("error: \"invalid args `subTab`"));
  EXPECT_THAT(call("crm_open_call_review"), ::testing::StartsWith("error: \"invalid args `callId`"));
  EXPECT_EQ(call("crm_take_pending_contact"), "null");
  EXPECT_EQ(call("crm_take_pending_call_page"), "null");
  EXPECT_EQ(call("notch_take_pending_records"), "null");
  EXPECT_THAT(take_events(), IsEmpty());
}

TEST(CrmNavigation, StateNamesFollowTheCommandsParameters) {
  testing::CommandProbe probe;
  net::Runtime runtime;
  register_crm_commands(probe.commands, runtime);
  EXPECT_THAT(probe.call("crm_open_contact", nlohmann::json{{"contactId", "c"}}),
              ::testing::HasSubstr("field `contactState` on command `crm_open_contact`"));
  EXPECT_THAT(probe.call("crm_open_call_review", nlohmann::json{{"callId", "c"}}),
              ::testing::HasSubstr("field `callPageState` on command `crm_open_call_review`"));
}

TEST_F(CrmTest, PayloadsMatchTheContracts) {
  using testing::contract_case;
  gate_open = false;
  (void)call("crm_open_review_queue", {{"sourceFilter", "revival"}});
  (void)call("crm_open_call_page", {{"callId", "call-1"}});
  (void)call("notch_open_records", {{"subTab", "accounts"}, {"contactId", nullptr}});
  const auto sent = emitter->sent();
  const auto payload = [&](std::string_view event) {
    for (const auto& e : sent) {
      if (e.event == event) return nlohmann::json::parse(e.payload);
    }
    return nlohmann::json();
  };
  EXPECT_EQ(payload(kAppNavigateEvent), contract_case("events/app-navigate.json", "review").at("payload"));
  EXPECT_EQ(payload(kReviewQueueEvent), contract_case("events/crm-review-queue.json", "revival").at("payload"));
  EXPECT_EQ(payload(kCallPageOpenEvent), contract_case("events/call-page-open.json", "top").at("payload"));
  EXPECT_EQ(payload(kNotchRecordsOpenEvent),
            contract_case("events/notch-records-open.json", "accounts").at("payload"));
  EXPECT_EQ(nlohmann::json::parse(call("crm_take_pending_call_page")),
            contract_case("commands/crm_take_pending_call_page.json", "top").at("result"));
  EXPECT_EQ(nlohmann::json::parse(call("notch_take_pending_records")),
            contract_case("commands/notch_take_pending_records.json", "accounts").at("result"));
  EXPECT_EQ(nlohmann::json::parse(call("notch_take_pending_records")),
            contract_case("commands/notch_take_pending_records.json", "empty").at("result"));
  EXPECT_EQ(nlohmann::json::parse(call("crm_take_pending_review_queue_filter")),
            contract_case("commands/crm_take_pending_review_queue_filter.json", "revival").at("result"));
  EXPECT_EQ(nlohmann::json::parse(call("crm_take_pending_review_queue_filter")),
            contract_case("commands/crm_take_pending_review_queue_filter.json", "empty").at("result"));
}

}  // namespace
}  // namespace voro::crm
