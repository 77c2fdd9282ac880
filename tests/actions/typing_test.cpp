#include "actions/typing.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/fake/fake_desktop_actions.h"
#include "platform/fake/fake_pasteboard.h"

namespace voro::actions {
namespace {

using namespace std::chrono_literals;
using Press = platform::fake::FakeKeyStrokes::Press;
using platform::PasteboardItem;

constexpr const char* kText = platform::fake::FakePasteboard::kTextType;
const Press kCtrlV{U'v', {.control = true}};
const platform::KeyFailure kKeyDownFailed{platform::KeyFailure::Kind::kFailed, "could not create key-down event"};

class TypingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // What the focused application would paste at each paste shortcut.
    keys.set_on_press([this](const Press& press) {
      if (press == kCtrlV) pasted.push_back(pasteboard.items());
    });
  }

  platform::fake::FakePasteboard pasteboard;
  platform::fake::FakeKeyStrokes keys;
  ManualClock clock;
  InputPorts input{pasteboard, keys, clock};
  std::vector<std::vector<PasteboardItem>> pasted;
};

const std::vector<PasteboardItem> kRichClipboard{
    PasteboardItem{{{"image/png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)}, {kText, "logo"}}},
    PasteboardItem{{{"text/html", "<b>deck</b>"}, {kText, "deck"}}},
};

TEST_F(TypingTest, APreservingPastePutsEveryTypeOfEveryItemBackAfterTheWait) {
  for (const auto& before : {std::vector<PasteboardItem>{}, kRichClipboard}) {
    pasteboard.copy_from_elsewhere(before);
    pasted.clear();
    const auto started = clock.now();
    ASSERT_TRUE(paste_preserving_clipboard(input, "Send the deck to Dana."));
    ASSERT_EQ(pasted.size(), 1U);
    EXPECT_EQ(pasted[0], (std::vector<PasteboardItem>{{{{kText, "Send the deck to Dana."}}}}));
    EXPECT_EQ(pasteboard.items(), before);
    EXPECT_EQ(clock.now() - started, kPasteSettle);
  }
}

TEST_F(TypingTest, AClipboardOverSixtyFourMebibytesIsNeverTouched) {
  for (const std::uint64_t size : {kClipboardPreserveLimit, kClipboardPreserveLimit + 1}) {
    SCOPED_TRACE(size);
    const std::size_t half = size / 2;
    const std::vector<PasteboardItem> big{PasteboardItem{{{"image/png", std::string(half, 'a')}}},
                                          PasteboardItem{{{kText, std::string(size - half, 'b')}}}};
    pasteboard.copy_from_elsewhere(big);
    const auto changes = pasteboard.change_count();
    pasted.clear();
    const auto outcome = paste_preserving_clipboard(input, "hi");
    if (size == kClipboardPreserveLimit) {
      EXPECT_TRUE(outcome);
      EXPECT_EQ(pasted.size(), 1U);
    } else {
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error().text(), "exec: clipboard is too large to preserve for inline paste");
      EXPECT_TRUE(pasted.empty());
      EXPECT_EQ(pasteboard.change_count(), changes);
    }
    EXPECT_TRUE(pasteboard.items() == big);
  }
}

// One text offered under several types is one copy's worth of data: three 30 MiB entries of the same bytes fit,
// while two different 40 MiB entries do not.
TEST_F(TypingTest, TheSameDataUnderSeveralTypesCountsOnce) {
  const std::string text(30 * 1024 * 1024, 't');
  const std::vector<PasteboardItem> repeated{
      PasteboardItem{{{"UTF8_STRING", text}, {"text/plain", text}, {kText, text}}}};
  pasteboard.copy_from_elsewhere(repeated);
  ASSERT_TRUE(paste_preserving_clipboard(input, "hi"));
  EXPECT_TRUE(pasteboard.items() == repeated);

  const std::vector<PasteboardItem> distinct{
      PasteboardItem{{{"image/png", std::string(40 * 1024 * 1024, 'a')}, {kText, std::string(40 * 1024 * 1024, 'b')}}}};
  pasteboard.copy_from_elsewhere(distinct);
  const auto refused = paste_preserving_clipboard(input, "hi");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(clipboard_not_preserved(refused.error()));
}

// A clipboard that could not be copied whole is never written over: neither when its content cannot be listed nor
// when the data of any one type did not come (put back without it, programs that paste only that type would lose
// the user's copy).
TEST_F(TypingTest, AClipboardThatCannotBeReadIsNeverTouched) {
  const std::vector<std::vector<std::string>> lost{{}, {"text/html"}, {"text/html", kText}};
  for (const auto& types : lost) {
    SCOPED_TRACE(types.size());
    platform::fake::FakePasteboard unreadable;
    InputPorts ports{unreadable, keys, clock};
    unreadable.copy_from_elsewhere(kRichClipboard);
    unreadable.set_unlisted(types.empty());
    for (const auto& type : types) unreadable.set_unreadable(type);
    const auto changes = unreadable.change_count();
    const auto refused = paste_preserving_clipboard(ports, "hi");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "exec: clipboard could not be read to preserve it");
    EXPECT_TRUE(clipboard_not_preserved(refused.error()));
    EXPECT_EQ(unreadable.change_count(), changes);
    EXPECT_TRUE(keys.presses().empty());
  }
  EXPECT_FALSE(clipboard_not_preserved(ActError::exec("could not create key-down event")));
}

TEST_F(TypingTest, AFailedStepPutsTheClipboardBackAtOnceAndReportsItsError) {
  pasteboard.copy_from_elsewhere(kRichClipboard);
  keys.fail_after(0, kKeyDownFailed);
  const auto started = clock.now();
  auto outcome = paste_preserving_clipboard(input, "hi");
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().text(), "exec: could not create key-down event");
  EXPECT_EQ(pasteboard.items(), kRichClipboard);
  EXPECT_EQ(clock.now(), started);

  keys.clear_failure();
  pasteboard.fail_writes("the clipboard owner window is gone");
  outcome = paste_preserving_clipboard(input, "hi");
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().text(), "exec: clipboard: the clipboard owner window is gone");
  EXPECT_TRUE(keys.presses().empty());
}

TEST_F(TypingTest, WhatTheUserCopiesDuringThePasteStays) {
  pasteboard.copy_from_elsewhere(kRichClipboard);
  const std::vector<PasteboardItem> copied{PasteboardItem{{{kText, "copied meanwhile"}}}};
  keys.set_on_press([&](const Press&) { pasteboard.copy_from_elsewhere(copied); });
  ASSERT_TRUE(paste_preserving_clipboard(input, "hi"));
  EXPECT_EQ(pasteboard.items(), copied);
}

TEST_F(TypingTest, TwoOverlappingPastesEndWithTheOriginalContent) {
  pasteboard.copy_from_elsewhere(kRichClipboard);
  std::thread second;
  keys.set_on_press([&](const Press&) {
    pasted.push_back(pasteboard.items());
    // The second paste starts while the first one waits for the application to read the clipboard.
    if (!second.joinable()) second = std::thread([&] { EXPECT_TRUE(paste_preserving_clipboard(input, "second")); });
  });
  ASSERT_TRUE(paste_preserving_clipboard(input, "first"));
  second.join();
  ASSERT_EQ(pasted.size(), 2U);
  EXPECT_EQ(pasted[1], (std::vector<PasteboardItem>{{{{kText, "second"}}}}));
  EXPECT_EQ(pasteboard.items(), kRichClipboard);
}

TEST_F(TypingTest, PreparedContentAndFilesArePastedAndTheClipboardRestored) {
  pasteboard.copy_from_elsewhere(kRichClipboard);
  const std::vector<PasteboardItem> media{PasteboardItem{{{"image/gif", "GIF89a"}, {"text/html", "<img>"}}}};
  ASSERT_TRUE(paste_prepared_preserving_clipboard(input, [&](platform::Pasteboard& board) {
    return board.write_items(media);
  }));
  ASSERT_TRUE(paste_file(input, "/tmp/voro-voice-notes/note.webm"));
  ASSERT_EQ(pasted.size(), 2U);
  EXPECT_EQ(pasted[0], media);
  EXPECT_EQ(pasted[1][0].entries[0].data, "file:///tmp/voro-voice-notes/note.webm");
  EXPECT_EQ(pasteboard.items(), kRichClipboard);

  const auto refused = paste_prepared_preserving_clipboard(
      input, [](platform::Pasteboard&) -> Result<void, std::string> { return err(std::string("gif download failed")); });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "exec: gif download failed");
  const auto invalid = paste_file(input, "/tmp/\xff.webm");
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().text(), "invalid params: attachment path is not valid UTF-8");
  EXPECT_EQ(pasted.size(), 2U);
  EXPECT_EQ(pasteboard.items(), kRichClipboard);
}

// Each paste presses the key of the application in front; where that key pastes the primary selection, what is
// pasted is made that selection first, a text the paste puts on the clipboard or the one already there.
TEST_F(TypingTest, EachPastePressesTheKeyOfTheApplicationInFrontWithTheTextWhereThatKeyPastesFrom) {
  const struct {
    PasteKey key;
    Press press;
    std::vector<std::optional<std::string>> primary;  // at each press
  } cases[] = {
      {PasteKey::kCtrlV, kCtrlV, {std::nullopt, std::nullopt, std::nullopt}},
      {PasteKey::kCtrlShiftV, {U'v', {.control = true, .shift = true}}, {std::nullopt, std::nullopt, std::nullopt}},
      {PasteKey::kShiftInsert, {platform::EditingKey::kInsert, {.shift = true}}, {"ls", "git log", "pwd"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(paste_key_name(c.key));
    platform::fake::FakePasteboard board;
    platform::fake::FakeKeyStrokes pressed;
    std::vector<std::optional<std::string>> primary;
    pressed.set_on_press([&](const Press&) { primary.push_back(board.primary_text()); });
    const InputPorts in_front{board, pressed, clock, [&c] { return c.key; }};
    ASSERT_TRUE(type_text(in_front, {{"text", "ls"}}));
    ASSERT_TRUE(paste(in_front, {{"text", "git log"}}));
    board.copy_from_elsewhere({PasteboardItem{{{"UTF8_STRING", "pwd"}}}});
    ASSERT_TRUE(paste(in_front, nlohmann::json::object()));
    EXPECT_EQ(pressed.presses(), std::vector<Press>(3, c.press));
    EXPECT_EQ(primary, c.primary);
  }
}

// Such a key cannot paste what holds no text: nothing is pressed, and a preserving paste puts the clipboard back.
TEST_F(TypingTest, AKeyPastingThePrimarySelectionRefusesAClipboardWithoutText) {
  const InputPorts in_front{pasteboard, keys, clock, [] { return PasteKey::kShiftInsert; }};
  const std::vector<PasteboardItem> image{PasteboardItem{{{"image/png", "\x89PNG"}}}};
  pasteboard.copy_from_elsewhere(image);
  const auto plain = paste(in_front, nlohmann::json::object());
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().text(), "exec: " + std::string(kNoTextToPaste));
  const auto file = paste_file(in_front, "/tmp/note.webm");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().text(), "exec: " + std::string(kNoTextToPaste));
  EXPECT_TRUE(keys.presses().empty());
  EXPECT_EQ(pasteboard.items(), image);
  EXPECT_EQ(pasteboard.primary_text(), std::nullopt);
}

TEST_F(TypingTest, PasteAndTypeTextActions) {
  struct Case {
    const char* action;
    nlohmann::json params;
    std::string answer;
    std::optional<std::string> clipboard_after;  // the text left on the clipboard
  };
  const Case cases[] = {
      {"type_text", {{"text", "héllo"}}, "Typed 5 chars into focused field", "kept"},
      {"type_text", {{"text", 5}}, "error: invalid params: type_text requires 'text' param", "kept"},
      {"type_text", nlohmann::json::object(), "error: invalid params: type_text requires 'text' param", "kept"},
      {"paste", {{"text", "héllo"}}, "Pasted 5 chars", "héllo"},
      {"paste", {{"text", 5}}, "Pasted from clipboard", "kept"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params.dump());
    pasteboard.copy_from_elsewhere({PasteboardItem{{{kText, "kept"}}}});
    const auto answer = std::string(c.action) == "paste" ? paste(input, c.params) : type_text(input, c.params);
    EXPECT_EQ(answer ? *answer : "error: " + answer.error().text(), c.answer);
    EXPECT_EQ(pasteboard.text(), c.clipboard_after);
  }
}

}  // namespace
}  // namespace voro::actions
