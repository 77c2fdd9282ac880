#include "dictation/focus.h"

#include <gtest/gtest.h>

#include <atomic>

#include "base/base64.h"
#include "platform/fake/fake_focused_element.h"
#include "platform/fake/fake_workspace.h"

namespace voro::dictation {
namespace {

using platform::AppIcon;
using platform::FocusFields;
using platform::RunningApplication;

FocusFields slack_composer() {
  return FocusFields{.bundle_id = "com.tinyspeck.slackmacgap",
                     .app_name = "Slack",
                     .window_title = "general",
                     .role = "AXTextArea",
                     .subrole = "",
                     .identifier = "composer",
                     .value = "Hello team",
                     .selected_text = "team",
                     .enabled = true,
                     .value_settable = true};
}

TEST(DictationAppKind, FirstMatchingRuleOverIdentifierNameAndTitle) {
  struct Case {
    std::string bundle_id, app_name, window_title, kind;
  };
  const Case cases[] = {
      {"com.google.Chrome", "Google Chrome", "Inbox (3) - dana@example.com - Gmail", "gmail"},
      {"com.apple.mail", "Mail", "Slack digest", "slack"},  // rules are tried in table order
      {"com.apple.mail", "Mail", "", "mail"},
      {"com.microsoft.edgemac", "Microsoft Edge", "", "browser"},
      {"com.microsoft.VSCode", "Code", "", "editor"},
      {"dev.zed.Zed", "Zed", "", "editor"},
      {"com.googlecode.iterm2", "iTerm2", "", "editor"},  // "googlecode" holds "code"
      {"org.gnome.Terminal", "Terminal", "", "terminal"},
      {"xterm", "XTerm", "", "terminal"},
      {"kitty", "kitty", "mutt: mail inbox", "terminal"},  // a terminal by name, whatever it shows
      {"foot", "foot", "", "terminal"},
      {"python3", "st-256color", "vim", "terminal"},
      {"stellarium", "Stellarium", "", "generic"},  // a name only starting like one
      {"org.mozilla.firefox", "Firefox", "", "browser"},
      {"notion.id", "Notion", "", "notion"},
      {"com.microsoft.Outlook", "Outlook", "", "outlook"},
      {"com.linkedin.app", "", "", "linkedin"},
      {"org.gnome.Calculator", "Calculator", "", "generic"},
      {"", "", "", "generic"},
  };
  for (const auto& c : cases) {
    FocusFields fields{.bundle_id = c.bundle_id, .app_name = c.app_name, .window_title = c.window_title};
    EXPECT_EQ(dictation_app_kind(fields), c.kind) << c.bundle_id << " / " << c.window_title;
  }
}

// Only what pastes where the user is may be named: most terminals paste the clipboard with Ctrl+Shift+V, those of
// the older family paste only the primary selection, with Shift+Insert.
TEST(DictationPasteKey, ByTheTerminalThatIsToPaste) {
  struct Case {
    std::string bundle_id, app_name, paste_key;
  };
  const Case cases[] = {
      {"xterm", "XTerm", "shift_insert"},
      {"uxterm", "UXTerm", "shift_insert"},
      {"lxterm", "", "shift_insert"},
      {"urxvt", "URxvt", "shift_insert"},
      {"urxvtc", "", "shift_insert"},
      {"", "rxvt-unicode", "shift_insert"},
      {"rxvt", "Rxvt", "shift_insert"},
      {"aterm", "", "shift_insert"},
      {"Eterm", "Eterm", "shift_insert"},
      {"mrxvt", "", "shift_insert"},
      {"kterm", "KTerm", "shift_insert"},
      {"kitty", "kitty", "ctrl_shift_v"},
      {"st-256color", "", "ctrl_shift_v"},
      {"stterm", "", "ctrl_shift_v"},
      {"tabby", "Tabby", "ctrl_shift_v"},
      {"", "Hyper", "ctrl_shift_v"},
      {"org.gnome.Terminal", "Terminal", "ctrl_shift_v"},
      {"xterminal-notes", "XTerminal Notes", "ctrl_shift_v"},  // a terminal by its name, not one of the family
      {"com.tinyspeck.slackmacgap", "Slack", "ctrl_v"},
  };
  for (const auto& c : cases) {
    const FocusFields fields{.bundle_id = c.bundle_id, .app_name = c.app_name};
    const DictationFocusTarget target{
        .app_name = c.app_name, .bundle_id = c.bundle_id, .app_kind = dictation_app_kind(fields)};
    EXPECT_EQ(actions::paste_key_name(dictation_paste_key(target)), c.paste_key) << c.bundle_id << " / " << c.app_name;
  }
}

TEST(FocusSignature, HashesLengthPrefixedIdentityFieldsAsBytes) {
  FocusFields fields = slack_composer();
  EXPECT_EQ(focus_signature(fields), "c0f9729fa60cbb01c7743d3a285fc6aa85d7006242e23ef05849128529257e6c");
  fields.value = "typed more";  // neither value, selection nor name takes part
  fields.selected_text.clear();
  fields.app_name = "Slack Beta";
  EXPECT_EQ(focus_signature(fields), "c0f9729fa60cbb01c7743d3a285fc6aa85d7006242e23ef05849128529257e6c");
  fields.window_title = "gen\xff";  // invalid UTF-8 is hashed as the bytes it is
  EXPECT_EQ(focus_signature(fields), "831b3dd5480cf0290af94b41cc37a9f57af9f3bd818cd246f979ec2b98138129");
  fields.identifier.clear();
  EXPECT_EQ(focus_signature(fields), "");
}

class FocusProbeTest : public ::testing::Test {
 protected:
  platform::fake::FakeWorkspace workspace;
  platform::fake::FakeFocusedElement focused;
  std::atomic<bool> main_thread{true};
  FocusProbe probe{workspace, focused, [this] { return main_thread.load(); }};
};

TEST_F(FocusProbeTest, DictationTargetFollowsThePasteRules) {
  struct Case {
    const char* name;
    std::function<void(FocusFields&)> change;
    bool can_paste;
    bool selection;
  };
  const Case cases[] = {
      {"a native text area", [](FocusFields&) {}, true, true},
      {"a rich-text editor: settable value, no text role",
       [](FocusFields& f) { f.role = "AXGroup"; }, true, true},
      {"neither a text role nor settable",
       [](FocusFields& f) {
         f.role = "AXButton";
         f.value_settable = false;
       },
       false, false},
      {"a secure text field", [](FocusFields& f) { f.subrole = "AXSecureTextField"; }, false, false},
      {"a password entry", [](FocusFields& f) { f.role = "password text"; f.subrole = "Password"; }, false, false},
      {"a disabled field", [](FocusFields& f) { f.enabled = false; }, false, false},
      {"Voro's own window", [](FocusFields& f) { f.app_name = "Voro Dev"; }, false, false},
      {"no identifier, so no signature", [](FocusFields& f) { f.identifier.clear(); }, false, false},
      {"an empty selection", [](FocusFields& f) { f.selected_text.clear(); }, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FocusFields fields = slack_composer();
    c.change(fields);
    focused.set(fields);
    const DictationFocusTarget target = probe.probe_dictation_target();
    EXPECT_EQ(target.can_paste, c.can_paste);
    EXPECT_EQ(target.selected_text, c.selection ? std::optional<std::string>("team") : std::nullopt);
    EXPECT_EQ(target.focus_signature, focus_signature(fields));
    EXPECT_EQ(target.app_kind, "slack");
    EXPECT_EQ(target.app_icon_data_url, std::nullopt);
  }
  focused.set(std::nullopt);
  EXPECT_EQ(probe.probe_dictation_target(), DictationFocusTarget{});
}

TEST_F(FocusProbeTest, FieldTextsAreCutToSixteenThousandCharactersAndMadeValid) {
  FocusFields fields = slack_composer();
  std::string accented;
  for (int i = 0; i < 20'000; ++i) accented += "é";
  fields.value = accented;
  fields.selected_text = "ok\xff" + accented;
  focused.set(fields);
  const auto read = probe.read_focused_fields();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->value, accented.substr(0, 2 * kFieldTextLimit));
  EXPECT_EQ(read->selected_text.substr(0, 6), "ok\xef\xbf\xbd\xc3");
  EXPECT_EQ(read->selected_text.size(), 2 + 3 + 2 * (kFieldTextLimit - 3));
}

TEST_F(FocusProbeTest, DraftReplyProbe) {
  const FocusFields compose{.bundle_id = "com.google.Chrome", .app_name = "Google Chrome",
                            .window_title = "Compose - Gmail", .role = "AXWebArea", .identifier = "ax:1f",
                            .value = "Hi Dana,"};
  struct Case {
    const char* name;
    std::function<void(FocusFields&)> change;
    std::optional<std::string> text;
    bool use_notch;
  };
  const Case cases[] = {
      {"a web area holding text in a compose window", [](FocusFields&) {}, "Hi Dana,", false},
      {"the same web area empty", [](FocusFields& f) { f.value.clear(); }, std::nullopt, true},
      {"a web area in another window", [](FocusFields& f) { f.window_title = "Docs"; }, "Hi Dana,", true},
      {"a native text field", [](FocusFields& f) { f.role = "AXTextField"; f.value.clear(); }, std::nullopt, false},
      {"a password field", [](FocusFields& f) { f.subrole = "AXSecureTextField"; }, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FocusFields fields = compose;
    c.change(fields);
    focused.set(fields);
    const FocusedFieldProbe result = probe.probe_focused_field();
    EXPECT_EQ(result.field_text, c.text);
    EXPECT_EQ(result.use_notch, c.use_notch);
    // The signature lets the draft check the field is still the one probed right before it pastes.
    if (!c.use_notch) {
      EXPECT_EQ(result.focus_signature, focus_signature(fields));
    }
  }
}

// Every paste of ours presses the key of the application in front: a terminal no name gives away is known by its
// desktop entry, and one of the family that pastes only the primary selection gets Shift+Insert, the key a
// dictation left for it names.
TEST_F(FocusProbeTest, ThePasteKeyInFrontIsTheOneItsApplicationPastesWith) {
  const struct {
    RunningApplication application;
    actions::PasteKey key;
  } cases[] = {
      {{7, "cool-term", "Cool-term", {"System", "TerminalEmulator"}}, actions::PasteKey::kCtrlShiftV},
      {{8, "xterm", "XTerm", {"System", "TerminalEmulator"}}, actions::PasteKey::kShiftInsert},
      {{9, "urxvt", "URxvt"}, actions::PasteKey::kShiftInsert},
      {{10, "gnome-terminal-server", "Gnome-terminal"}, actions::PasteKey::kCtrlShiftV},
      {{11, "gedit", "Gedit", {"Utility", "TextEditor"}}, actions::PasteKey::kCtrlV},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.application.bundle_id);
    workspace.set_frontmost(c.application);
    EXPECT_EQ(probe.frontmost_paste_key(), c.key);
    EXPECT_EQ(dictation_paste_key(probe.frontmost_app_identity()), c.key);
  }
  workspace.set_frontmost(std::nullopt);
  EXPECT_EQ(probe.frontmost_paste_key(), actions::PasteKey::kCtrlV);
}

TEST_F(FocusProbeTest, IconsAreDrawnOnTheMainThreadOnlyAndCached) {
  const RunningApplication slack{42, " com.tinyspeck.slackmacgap ", "Slack"};
  workspace.set_frontmost(slack);
  workspace.set_icon(slack.bundle_id, AppIcon{AppIcon::Kind::Png, "\x89PNG"});

  main_thread = false;
  EXPECT_EQ(probe.frontmost_app_identity().app_icon_data_url, std::nullopt);
  EXPECT_EQ(workspace.icon_renders(), 0);

  main_thread = true;
  const DictationFocusTarget identity = probe.frontmost_app_identity();
  EXPECT_EQ(identity.app_icon_data_url, "data:image/png;base64," + base64_encode("\x89PNG"));
  EXPECT_EQ(identity.bundle_id, slack.bundle_id);  // untrimmed
  EXPECT_EQ(identity.app_kind, "slack");
  EXPECT_FALSE(identity.can_paste);
  main_thread = false;
  EXPECT_EQ(probe.frontmost_app_identity().app_icon_data_url, identity.app_icon_data_url);
  EXPECT_EQ(workspace.icon_renders(), 1);
}

TEST_F(FocusProbeTest, OversizedAndUndrawableIconsAreRememberedAsAbsentButMissingFilesAreNot) {
  const RunningApplication big{1, "org.big", "Big"}, lost{2, "org.lost", "Lost"};
  workspace.set_icon("org.big", AppIcon{AppIcon::Kind::Png, std::string(kIconPngLimit + 1, 'x')});
  workspace.set_icon("org.lost", AppIcon{AppIcon::Kind::NotFound, {}});
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(probe.foreground_app_icon_data_url(big), std::nullopt);
    EXPECT_EQ(probe.foreground_app_icon_data_url(lost), std::nullopt);
  }
  EXPECT_EQ(workspace.icon_renders(), 3);  // big once, lost every time
  EXPECT_EQ(probe.foreground_app_icon_data_url({3, "  ", "Blank"}), std::nullopt);
  EXPECT_EQ(workspace.icon_renders(), 3);
}

TEST_F(FocusProbeTest, TheIconCacheIsEmptiedWholeWhenFull) {
  for (std::size_t i = 0; i < kIconCacheLimit; ++i) {
    workspace.set_icon("org.app" + std::to_string(i), AppIcon{AppIcon::Kind::NotRendered, {}});
  }
  workspace.set_icon("org.new", AppIcon{AppIcon::Kind::Png, "png"});
  for (std::size_t i = 0; i < kIconCacheLimit; ++i) {
    (void)probe.foreground_app_icon_data_url({1, "org.app" + std::to_string(i), "App"});
  }
  (void)probe.foreground_app_icon_data_url({1, "org.app0", "App"});
  EXPECT_EQ(workspace.icon_renders(), static_cast<int>(kIconCacheLimit));
  (void)probe.foreground_app_icon_data_url({1, "org.new", "New"});  // the 65th entry empties the cache first
  (void)probe.foreground_app_icon_data_url({1, "org.app0", "App"});
  EXPECT_EQ(workspace.icon_renders(), static_cast<int>(kIconCacheLimit) + 2);
}

TEST(DictationFocusTargetJson, KeysInOrderAndTheIconLeftOutWhenAbsent) {
  DictationFocusTarget target{.can_paste = true, .app_name = "Slack", .bundle_id = "com.tinyspeck.slackmacgap",
                              .app_kind = "slack", .focus_signature = "ab", .selected_text = "secret"};
  EXPECT_EQ(to_json(target).dump(),
            R"({"canPaste":true,"appName":"Slack","bundleId":"com.tinyspeck.slackmacgap","appKind":"slack"})");
  target.app_icon_data_url = "data:image/png;base64,AA==";
  EXPECT_EQ(to_json(target).dump(),
            R"({"canPaste":true,"appName":"Slack","bundleId":"com.tinyspeck.slackmacgap","appKind":"slack",)"
            R"("appIconDataUrl":"data:image/png;base64,AA=="})");
}

}  // namespace
}  // namespace voro::dictation
