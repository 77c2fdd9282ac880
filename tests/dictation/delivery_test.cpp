#include "dictation/delivery.h"

#include <gtest/gtest.h>

#include "dictation/dictation_fixture.h"
#include "support/contract_case.h"

namespace voro::dictation {
namespace {

using namespace std::chrono_literals;
using testing::kCtrlV;
using testing::kKeyDownFailed;
using testing::Press;
using testing::kMail;
using testing::kSlack;
using testing::slack_field;

DictationFocusTarget target(std::string bundle_id, std::string kind, std::string signature, bool can_paste) {
  return DictationFocusTarget{.can_paste = can_paste, .bundle_id = std::move(bundle_id),
                              .app_kind = std::move(kind), .focus_signature = std::move(signature)};
}

TEST(DeliveryPlan, ResolvesEveryReasonOfBothRuleSets) {
  const auto capture = target("com.tinyspeck.slackmacgap", "slack", "", false);
  const auto field = target("com.tinyspeck.slackmacgap", "slack", "f1", true);
  const auto other_field = target("com.tinyspeck.slackmacgap", "slack", "f2", true);
  const auto password = target("com.tinyspeck.slackmacgap", "slack", "f1", false);
  const auto generic_probe = target("com.tinyspeck.slackmacgap", "generic", "f1", true);
  const auto mail = target("com.apple.mail", "mail", "m1", true);
  const auto chrome = target("com.google.Chrome", "browser", "", false);
  const auto gmail = target("com.google.Chrome", "gmail", "g1", true);
  const DictationFocusTarget nothing;
  struct Case {
    const char* name;
    std::optional<DictationFocusTarget> initial, probed;
    DictationFocusTarget current;
    bool trusted;
    std::optional<std::string> reason;  // none: inline
    std::string app_kind;
  };
  const Case cases[] = {
      {"same field, editable", capture, field, field, true, std::nullopt, "slack"},
      {"another application", capture, field, mail, true, "target_changed", "slack"},
      {"another field", capture, field, other_field, true, "field_changed", "slack"},
      {"a password field", capture, password, password, true, "field_not_editable", "slack"},
      {"no probe in time", capture, std::nullopt, field, true, "field_changed", "slack"},
      {"no field to read, then or now", capture, nothing, capture, true, "field_unreadable", "slack"},
      {"no probe in time, no field now", capture, std::nullopt, capture, true, "field_unreadable", "slack"},
      {"no probe, another application", capture, std::nullopt, mail, true, "target_changed", "slack"},
      {"nothing known at all", nothing, nothing, nothing, false, "target_changed", "generic"},
      {"no initial capture", std::nullopt, std::nullopt, mail, true, "target_changed", "mail"},
      {"untrusted, nothing readable", capture, capture, capture, false, "needs_accessibility", "slack"},
      {"untrusted, another application", capture, field, mail, false, "target_changed", "slack"},
      {"untrusted, editable", capture, field, field, false, "needs_accessibility", "slack"},
      {"untrusted, same field not editable", capture, password, password, false, "field_not_editable", "slack"},
      {"untrusted, another field", capture, field, other_field, false, "field_changed", "slack"},
      {"a generic probed kind does not override", capture, generic_probe, generic_probe, true, std::nullopt, "slack"},
      {"any other probed kind does", chrome, gmail, gmail, true, std::nullopt, "gmail"},
      {"a probe of another application is ignored", capture, mail, mail, true, "target_changed", "slack"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeliveryPlan plan = DeliveryPlan::resolve(c.initial, c.probed, c.current);
    EXPECT_FALSE(plan.needs_accessibility);
    plan.needs_accessibility = !c.trusted;
    EXPECT_EQ(plan.app_kind, c.app_kind);
    if (!c.reason) {
      EXPECT_TRUE(plan.inline_allowed());
      EXPECT_EQ(plan.clipboard_reason(), "paste_failed");  // only when the paste itself failed
    } else {
      EXPECT_FALSE(plan.inline_allowed());
      EXPECT_EQ(plan.clipboard_reason(), *c.reason);
    }
  }
}

TEST(DictationDeliveryJson, AlwaysFourKeysInOrder) {
  EXPECT_EQ(to_json(DictationDelivery{"inline", std::nullopt, "slack"}).dump(),
            R"({"delivery":"inline","reason":null,"appKind":"slack","pasteKey":"ctrl_v"})");
  EXPECT_EQ(to_json(DictationDelivery{"clipboard", "field_changed", "terminal", actions::PasteKey::kShiftInsert}).dump(),
            R"({"delivery":"clipboard","reason":"field_changed","appKind":"terminal","pasteKey":"shift_insert"})");
}

class DeliveryTest : public testing::DictationDesk {
 protected:
  DeliveryTest() {
    keys.set_on_press([this](const Press& press) {
      if (press != kCtrlV) return;
      pasted.push_back(pasteboard.text().value_or(""));
      focused.paste(pasted.back());
    });
    pasteboard.copy_from_elsewhere({platform::PasteboardItem{{{"text/plain;charset=utf-8", "the user's copy"}}}});
  }
  Result<DictationDelivery, std::string> deliver(const std::string& id, std::string_view text,
                                                 bool reactivate = false) {
    return deliver_text(ports, session, id, text, reactivate);
  }
  static DictationDelivery inline_to(std::string kind) { return {"inline", std::nullopt, std::move(kind)}; }
  // The focused field as the user left it after editing.
  void holding(std::string value) {
    auto field = *focused.read();
    field.value = std::move(value);
    focused.set(field);
  }

  std::vector<std::string> pasted;
};

TEST_F(DeliveryTest, InlineIntoTheProbedFieldWithTheClipboardKept) {
  const std::string id = begin();
  EXPECT_EQ(*deliver(id, "  Send the deck to Dana.\n"), inline_to("slack"));
  EXPECT_EQ(pasted, std::vector<std::string>{"Send the deck to Dana."});
  EXPECT_EQ(pasteboard.text(), "the user's copy");
  EXPECT_FALSE(session.active(id));
  // A second delivery of the same session finds it ended.
  EXPECT_EQ(deliver(id, "again").error(), "That dictation session was cancelled");
}

TEST_F(DeliveryTest, EmptyTextKeepsTheSessionAndUnknownSessionsNeverWait) {
  const std::string id = begin();
  EXPECT_EQ(deliver(id, " \n\t\u3000 ").error(), "No speech was transcribed");
  EXPECT_TRUE(session.active(id));
  const auto before = clock.now();
  for (const std::string& unknown : {std::string(), std::string(1'000'000, 'a'), id + " "}) {
    EXPECT_EQ(deliver(unknown, "hi").error(), "That dictation session was cancelled");
    EXPECT_EQ(voro_dictation_target(ports, session, unknown), std::nullopt);
    EXPECT_EQ(voro_dictation_selected_text(ports, session, unknown), std::nullopt);
  }
  EXPECT_EQ(clock.now(), before);
  EXPECT_TRUE(pasted.empty());
}

TEST_F(DeliveryTest, ClipboardWithAReasonWhenTheTargetMovedOrCannotTakeAPaste) {
  struct Case {
    const char* name;
    std::function<void()> at_delivery;
    std::string reason;
  };
  const Case cases[] = {
      {"the user switched application", [this] { show(kMail, std::nullopt); }, "target_changed"},
      {"another field of the same application", [this] { focused.set(slack_field("search")); }, "field_changed"},
      {"the paste shortcut cannot be posted", [this] { keys.fail_after(0, kKeyDownFailed); },
       "paste_failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    show(kSlack, slack_field());
    keys.clear_failure();
    const std::string id = begin();
    c.at_delivery();
    EXPECT_EQ(*deliver(id, "hi"), (DictationDelivery{"clipboard", c.reason, "slack"}));
    EXPECT_EQ(pasteboard.text(), "hi");
  }
  show(kSlack, slack_field());
  auto password = slack_field();
  password.subrole = "AXSecureTextField";
  focused.set(password);
  EXPECT_EQ(*deliver(begin(), "hi"), (DictationDelivery{"clipboard", "field_not_editable", "slack"}));

  // An application that offers no accessibility bridge: the user never left it, its field just cannot be read.
  show(kSlack, std::nullopt);
  EXPECT_EQ(*deliver(begin(), "hi"), (DictationDelivery{"clipboard", "field_unreadable", "slack"}));
  show(kMail, std::nullopt);
  const std::string id = begin();
  show(kSlack, std::nullopt);
  EXPECT_EQ(*deliver(id, "hi"), (DictationDelivery{"clipboard", "target_changed", "mail"}));
}

// A terminal whose keys paste only the primary selection gets the text there too, and the answer names the key
// that pastes it; a terminal that pastes the clipboard keeps the user's primary selection.
TEST_F(DeliveryTest, ATerminalPastingThePrimarySelectionGetsTheTextThereToo) {
  show(platform::RunningApplication{51, "xterm", "XTerm"}, std::nullopt);
  const std::string id = begin();
  // It has no field to read, yet the pill names it.
  const auto target = voro_dictation_target(ports, session, id);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->app_name, "XTerm");
  EXPECT_EQ(target->app_kind, "terminal");
  const auto delivered = deliver(id, "git status");
  ASSERT_TRUE(delivered);
  EXPECT_EQ(nlohmann::json::parse(to_json(*delivered).dump()),
            ::voro::testing::contract_case("commands/voro_dictation_deliver.json", "primary_selection")["result"]);
  EXPECT_EQ(pasteboard.text(), "git status");
  EXPECT_EQ(pasteboard.primary_text(), "git status");

  show(platform::RunningApplication{52, "kitty", "kitty"}, std::nullopt);
  const auto kitty = deliver(begin(), "ls");
  ASSERT_TRUE(kitty);
  EXPECT_EQ(kitty->paste_key, actions::PasteKey::kCtrlShiftV);
  EXPECT_EQ(pasteboard.text(), "ls");
  EXPECT_EQ(pasteboard.primary_text(), "git status");
}

// A clipboard that could not be saved before the paste is left to the user: the dictation is not put over it.
TEST_F(DeliveryTest, AClipboardThatCannotBeSavedIsKeptAndTheAnswerSaysWhy) {
  pasteboard.set_unlisted(true);
  const auto changes = pasteboard.change_count();
  EXPECT_EQ(deliver(begin(), "hi").error(), kClipboardKept);
  EXPECT_TRUE(pasted.empty());
  EXPECT_EQ(pasteboard.change_count(), changes);
  pasteboard.set_unlisted(false);
  EXPECT_EQ(pasteboard.text(), "the user's copy");
}

// An accessibility connection lost with the read at delivery is the reason, where an application without a bridge
// only has an unreadable field.
TEST_F(DeliveryTest, AConnectionLostWithTheReadIsTheReason) {
  const platform::RunningApplication notes{44, "gedit", "Gedit"};
  show(notes, std::nullopt);
  focused.set_lost(true);
  const auto delivered = deliver(begin(), "Send the deck to Dana.");
  ASSERT_TRUE(delivered);
  EXPECT_EQ(nlohmann::json::parse(to_json(*delivered).dump()),
            ::voro::testing::contract_case("commands/voro_dictation_deliver.json", "accessibility_lost")["result"]);
  EXPECT_EQ(pasteboard.text(), "Send the deck to Dana.");
  focused.set_lost(false);
  EXPECT_EQ(deliver(begin(), "hi")->reason, "field_unreadable");
}

// A desktop that leaves the read at delivery unanswered, or an accessibility connection lost with it, is not asked
// again: the text goes to the clipboard saying so, not that the user moved to another field.
TEST_F(DeliveryTest, AReadUnansweredOrLostAtDeliveryIsMadeOnceAndSaysSo) {
  struct Case {
    const char* fault;
    void (platform::fake::FakeFocusedElement::*set)(bool);
    const char* reason;
  };
  for (const auto& [fault, set, reason] : {Case{"unanswered", &platform::fake::FakeFocusedElement::set_unanswered,
                                                "field_unreadable"},
                                           Case{"lost", &platform::fake::FakeFocusedElement::set_lost,
                                                "accessibility_lost"}}) {
    SCOPED_TRACE(fault);
    const std::string id = begin();
    ASSERT_TRUE(voro_dictation_target(ports, session, id));
    const int reads_before = focused.reads();
    (focused.*set)(true);
    EXPECT_EQ(*deliver(id, "hi"), (DictationDelivery{"clipboard", reason, "slack"}));
    EXPECT_EQ(focused.reads() - reads_before, 1);
    EXPECT_EQ(pasteboard.text(), "hi");
    (focused.*set)(false);
  }
}

TEST_F(DeliveryTest, WithoutAccessibilityTheTextIsCopied) {
  accessibility.set_trusted(false);
  const std::string id = begin();
  EXPECT_EQ(*deliver(id, "hi"), (DictationDelivery{"clipboard", "needs_accessibility", "slack"}));
  EXPECT_TRUE(pasted.empty());
  EXPECT_EQ(pasteboard.text(), "hi");
}

TEST_F(DeliveryTest, AProbeLaterThanTheWaitSendsTheTextToTheClipboard) {
  hold_probes = true;
  const std::string id = begin();
  const auto before = clock.now();
  EXPECT_EQ(*deliver(id, "hi"), (DictationDelivery{"clipboard", "field_changed", "slack"}));
  EXPECT_EQ(clock.now() - before, kTargetWait);
}

// Under load the field's application can miss a read's time limit though the user never left the field: the read
// at delivery is tried again before the text goes to the clipboard, and a field that stays away still sends it
// there.
TEST_F(DeliveryTest, AFieldMissingForAMomentAtDeliveryIsReadAgain) {
  for (const int missed_reads : {1, 2, 3}) {
    SCOPED_TRACE(missed_reads);
    show(kSlack, slack_field());
    const std::string id = begin();
    ASSERT_TRUE(voro_dictation_target(ports, session, id));
    int reads = 0;
    focused.set_before_read([&] { focused.set(++reads > missed_reads ? std::optional(slack_field()) : std::nullopt); });
    const auto delivered = deliver(id, "hi");
    focused.set_before_read({});
    if (missed_reads < 3) {
      EXPECT_EQ(*delivered, inline_to("slack"));
    } else {
      EXPECT_EQ(*delivered, (DictationDelivery{"clipboard", "field_changed", "slack"}));
    }
    EXPECT_EQ(reads, std::min(missed_reads + 1, 3)) << "the reads are bounded";
  }
  // Another field of the same application is an answer, not a miss: no read again.
  show(kSlack, slack_field());
  const std::string id = begin();
  ASSERT_TRUE(voro_dictation_target(ports, session, id));
  int reads = 0;
  focused.set_before_read([&] { ++reads; focused.set(slack_field("search")); });
  EXPECT_EQ(*deliver(id, "hi"), (DictationDelivery{"clipboard", "field_changed", "slack"}));
  EXPECT_EQ(reads, 1);
}

TEST_F(DeliveryTest, ACancelDuringTheWaitWinsAndTouchesNothing) {
  const std::string id = begin();
  // The read of the field at delivery comes after the wait; the user cancels just then.
  focused.set_before_read([&] { EXPECT_TRUE(voro_dictation_cancel(session, id)); });
  const auto changes = pasteboard.change_count();
  EXPECT_EQ(deliver(id, "hi").error(), "That dictation session was cancelled");
  EXPECT_EQ(pasteboard.change_count(), changes);
  EXPECT_TRUE(pasted.empty());
}

TEST_F(DeliveryTest, TheClipboardRefusingTheTextIsTheError) {
  show(kMail, std::nullopt);
  const std::string id = begin();
  pasteboard.fail_writes("the clipboard owner window is gone");
  EXPECT_EQ(deliver(id, "hi").error(), "exec: clipboard: the clipboard owner window is gone");
}

// However late the desktop answers, wherever the delivery meets it, the waits of one delivery (the probe's, the
// reactivation's, the field's reads, the paste's) add up to no more than its limit, and the text lands.
TEST_F(DeliveryTest, EveryWaitTakesItsShareOfOneLimit) {
  enum class Desktop { AnswersNothingAtTheLimit, HangsFromTheFirstRead, AnswersTheFieldAtTheLimit };
  struct Case {
    const char* name;
    bool probe_answers;
    bool brought_back;
    Desktop desktop;
    DictationDelivery delivered;
  };
  const DictationDelivery unreadable{"clipboard", "field_unreadable", "slack"};
  const Case cases[] = {
      {"no probe, one slow read", false, false, Desktop::AnswersNothingAtTheLimit, unreadable},
      {"a probed field, then slow reads that find none", true, false, Desktop::AnswersNothingAtTheLimit,
       {"clipboard", "field_changed", "slack"}},
      {"no probe, brought back, the bus hangs", false, true, Desktop::HangsFromTheFirstRead, unreadable},
      {"a probed field, brought back, the bus hangs", true, true, Desktop::HangsFromTheFirstRead, unreadable},
      {"no probe, the field answered late", false, true, Desktop::AnswersTheFieldAtTheLimit,
       {"clipboard", "field_changed", "slack"}},
      {"a probed field answered late, then pasted", true, true, Desktop::AnswersTheFieldAtTheLimit, inline_to("slack")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    show(kSlack, slack_field());
    hold_probes = !c.probe_answers;
    const std::string id = begin();
    if (c.brought_back) show(kMail, std::nullopt);
    focused.set_before_read([&] {
      clock.advance(focused.last_read_limit());
      focused.set(c.desktop == Desktop::AnswersTheFieldAtTheLimit ? std::optional(slack_field()) : std::nullopt);
      focused.set_unanswered(c.desktop == Desktop::HangsFromTheFirstRead);
    });
    const auto before = clock.now();
    const auto delivered = deliver(id, "hi", c.brought_back);
    EXPECT_LE(clock.now() - before, kDeliveryLimit);
    EXPECT_LT(kDeliveryLimit, stretched_for_build(2s));
    ASSERT_TRUE(delivered) << delivered.error();
    EXPECT_EQ(*delivered, c.delivered);
    focused.set_before_read({});
    focused.set_unanswered(false);
    held.clear();
  }
}

TEST_F(DeliveryTest, ThePickerBringsTheApplicationBackFirst) {
  const std::string id = begin();
  show(kMail, std::nullopt);
  const auto before = clock.now();
  focused.set_before_read([&] { focused.set(slack_field()); });  // Slack's field has focus again once in front
  EXPECT_EQ(*deliver(id, "hi", true), inline_to("slack"));
  EXPECT_EQ(workspace.activations(), std::vector<std::string>{kSlack.bundle_id});
  EXPECT_GE(clock.now() - before, kReactivateSettle);
  EXPECT_FALSE(reactivate_dictation_target(ports, "  "));
  EXPECT_FALSE(reactivate_dictation_target(ports, "org.not.running"));
}

TEST_F(DeliveryTest, UndoWithinThirtySecondsInTheSameField) {
  for (const auto age : {std::chrono::milliseconds(30'000), std::chrono::milliseconds(30'001)}) {
    SCOPED_TRACE(age.count());
    show(kSlack, slack_field());
    ASSERT_EQ(*deliver(begin(), "hi"), inline_to("slack"));
    const std::string id = begin();
    clock.advance(age);
    const bool recent = age == kInlineRecent;
    EXPECT_EQ(*voro_dictation_undo(ports, session, id), recent);
    EXPECT_EQ(focused.read()->value, recent ? "" : "hi");
    EXPECT_EQ(session.active(id).has_value(), !recent);
    EXPECT_EQ(*voro_dictation_undo(ports, session, id), false);  // nothing left to undo
    static_cast<void>(session.take_active(id));
  }
  EXPECT_EQ(keys.presses(), std::vector<Press>(2, kCtrlV)) << "no undo key: many fields have no undo";
}

// A dictation that replaced a selection gives the selection back when it is undone.
TEST_F(DeliveryTest, UndoPutsBackWhatTheDictationWasPastedOver) {
  auto field = slack_field();
  field.value = "Send the deck to Dana.";
  field.selected_text = "the deck";
  field.insertion_offset = 5;
  focused.set(field);
  ASSERT_EQ(*deliver(begin(), "both décks"), inline_to("slack"));
  EXPECT_EQ(focused.read()->value, "Send both décks to Dana.");
  EXPECT_EQ(*voro_dictation_undo(ports, session, begin()), true);
  EXPECT_EQ(focused.read()->value, "Send the deck to Dana.");
}

// The text comes out only where it went in: a field that changed meanwhile, or one that cannot be edited, keeps
// what it holds, undo says so, and a correction goes to the clipboard with the reason instead of beside the old
// text.
TEST_F(DeliveryTest, UndoAndCorrectionTouchOnlyTheTextWhereItWent) {
  struct Case {
    const char* name;
    std::function<void()> meanwhile;
    std::string reason;
  };
  const Case cases[] = {
      {"the user edited the dictated text", [this] { holding("eté"); }, "field_changed"},
      {"the user typed before it", [this] { holding("Hi été"); }, "field_changed"},
      {"the field cannot be edited", [this] { focused.set_editable(false); }, "field_not_editable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    focused.set_editable(true);
    show(kSlack, slack_field());
    ASSERT_EQ(*deliver(begin(), "été"), inline_to("slack"));
    c.meanwhile();
    const std::string before = focused.read()->value;
    EXPECT_EQ(*voro_dictation_undo(ports, session, begin()), false);
    EXPECT_EQ(*voro_dictation_replace_last(ports, session, begin(), "summer"),
              (DictationDelivery{"clipboard", c.reason, "slack"}));
    EXPECT_EQ(focused.read()->value, before);
    EXPECT_EQ(pasteboard.text(), "summer");
  }
}

TEST_F(DeliveryTest, CorrectionNeedsTheOriginalFieldAndStartsANewWindow) {
  auto field = slack_field();
  field.value = "alpha beta  delta";
  field.insertion_offset = 11;
  focused.set(field);
  ASSERT_EQ(*deliver(begin(), "été"), inline_to("slack"));
  const std::string id = begin();
  EXPECT_EQ(*voro_dictation_previous_text(ports, session, id), "été");
  const auto typed_in = *focused.read();
  focused.set(slack_field("search"));
  EXPECT_EQ(voro_dictation_replace_last(ports, session, id, "gamma").error(),
            "Return to the original field before correcting that dictation");
  EXPECT_TRUE(session.active(id));
  EXPECT_EQ(voro_dictation_replace_last(ports, session, id, "  ").error(), "Corrected dictation is empty");
  focused.set(typed_in);
  EXPECT_EQ(*voro_dictation_replace_last(ports, session, id, " gamma "), inline_to("slack"));
  EXPECT_EQ(focused.read()->value, "alpha beta gamma delta");
  EXPECT_EQ(pasted, (std::vector<std::string>{"été", "gamma"}));
  ASSERT_TRUE(session.recent_inline(clock));
  EXPECT_EQ(session.recent_inline(clock)->text, "gamma");
  EXPECT_EQ(pasteboard.text(), "the user's copy");

  // A correction whose paste fails leaves the text on the clipboard and nothing to undo.
  const std::string next = begin();
  keys.fail_after(keys.presses().size(), kKeyDownFailed);
  EXPECT_EQ(*voro_dictation_replace_last(ports, session, next, "Send both decks"),
            (DictationDelivery{"clipboard", "paste_failed", "slack"}));
  EXPECT_EQ(focused.read()->value, "alpha beta  delta");
  EXPECT_EQ(pasteboard.text(), "Send both decks");
  EXPECT_FALSE(session.recent_inline(clock));
  clock.advance(31s);
  EXPECT_EQ(voro_dictation_replace_last(ports, session, begin(), "late").error(),
            "The previous dictation is no longer available to correct");
}

TEST_F(DeliveryTest, SelectedTextOnlyFromAPasteableFieldAndNotBlank) {
  struct Case {
    std::string selection;
    std::optional<std::string> answer;
  };
  const Case cases[] = {{"  ", std::nullopt}, {" the deck ", " the deck "}, {"", std::nullopt}};
  for (const auto& c : cases) {
    auto field = slack_field();
    field.selected_text = c.selection;
    focused.set(field);
    const std::string id = begin();
    EXPECT_EQ(voro_dictation_selected_text(ports, session, id), c.answer);
    EXPECT_TRUE(voro_dictation_cancel(session, id));
  }
}

}  // namespace
}  // namespace voro::dictation
