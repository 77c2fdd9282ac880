#include "actions/primitives.h"

#include <limits>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "actions/mail_composer.h"
#include "platform/fake/fake_desktop_actions.h"

namespace voro::actions {
namespace {

using nlohmann::json;
using platform::ArrowKey;
using platform::ElementKind;
using platform::KeyFailure;
using platform::KeyModifiers;
using Press = platform::fake::FakeKeyStrokes::Press;

// Every port faked; the answer of a step as the user would read it (its text, or its error's display text).
class Desktop {
 public:
  Desktop() {
    ports_.clock = &clock_;
    ports_.keys = &keys;
    ports_.applications = &applications;
    ports_.elements = &elements;
    ports_.notifier = &notifier;
    ports_.open_url = [this](std::string_view url) -> Result<void, std::string> {
      opened.emplace_back(url);
      if (url.find("fail") != std::string_view::npos) return err(std::string("no handler for it"));
      return {};
    };
    ports_.paste = [](const json&) -> Result<std::string, ActError> { return std::string("Pasted from clipboard"); };
    ports_.type_text = [](const json&) -> Result<std::string, ActError> {
      return err(ActError::invalid_params("type_text requires 'text' param"));
    };
  }

  std::string run(const std::string& action, const json& params) {
    auto answer = dispatch({action, params, ""}, ports_);
    return answer ? *answer : answer.error().text();
  }
  std::chrono::steady_clock::duration slept() const { return clock_.now() - start_; }
  ActionPorts& ports() { return ports_; }

  platform::fake::FakeKeyStrokes keys;
  platform::fake::FakeApplications applications;
  platform::fake::FakeUiElements elements;
  platform::fake::FakeNotifier notifier;
  std::vector<std::string> opened;

 private:
  ManualClock clock_;
  std::chrono::steady_clock::time_point start_ = clock_.now();
  ActionPorts ports_;
};

TEST(Dispatch, AnswersEachActionAsTheTableSays) {
  const std::tuple<const char*, json, const char*> cases[] = {
      {"wait", {{"seconds", 2.5}}, "Waited 2.5s"},
      {"paste", {{"text", 7}}, "Pasted from clipboard"},
      {"type_text", {{"text", 7}}, "invalid params: type_text requires 'text' param"},
      {"scroll", {{"direction", "Up"}}, "invalid params: unknown scroll direction: Up"},
      {"open_app", {{"app", "Files"}}, "Opened Files"},
      {"open_app", {{"app", 3}}, "invalid params: open_app requires 'app' param"},
      {"open_url", {{"url", "HTTPS://Example.com/a"}}, "Opened HTTPS://Example.com/a in default browser"},
      {"open_url", {{"url", "file:///etc/passwd"}}, "invalid params: only http/https URLs allowed, got: file:///etc/passwd"},
      {"open_url", {{"url", "mailto:a@b.c"}}, "invalid params: only http/https URLs allowed, got: mailto:a@b.c"},
      {"open_url", {{"url", "javascript:alert(1)"}}, "invalid params: only http/https URLs allowed, got: javascript:alert(1)"},
      {"open_url", {{"url", " https://x"}}, "invalid params: only http/https URLs allowed, got:  https://x"},
      {"open_url", {{"url", "https://fail.example"}}, "exec: open url: no handler for it"},
      {"open_url", json::array(), "invalid params: open_url requires 'url' param"},
      {"run_shortcut", {{"name", "Log"}}, "exec: shortcuts run: not available on this system"},
      {"run_shortcut", json::object(), "invalid params: run_shortcut requires 'name' param"},
      {"notification", {{"message", "Done"}}, "Sent notification: Voro — Done"},
      {"notification", {{"title", "Deals"}, {"message", "Won"}}, "Sent notification: Deals — Won"},
      {"notification", "Done", "invalid params: notification requires 'message' param"},
      {"click_element", {{"element", "OK"}}, "Clicked button \"OK\" in System Events"},
      {"click_element", {{"role", "link"}}, "invalid params: click_element requires 'element' param"},
      {"keyboard_shortcut", {{"keys", "cmd + shift + k"}}, "Pressed cmd + shift + k"},
      {"keyboard_shortcut", {{"keys", "hyper+k"}}, "invalid params: unknown modifier: hyper"},
      {"keyboard_shortcut", {{"keys", "+"}}, "invalid params: unknown modifier: "},
      {"keyboard_shortcut", {{"keys", "cmd+"}}, "Pressed cmd+"},
      {"keyboard_shortcut", json(nullptr), "invalid params: keyboard_shortcut requires 'keys' param"},
      {"mail_compose", {{"to", "a@b.c"}}, "unsupported action: mail_compose uses dedicated MailComposer path"},
      {"Wait", json::object(), "unsupported action: Wait"},
      {"", json::object(), "unsupported action: "},
  };
  for (const auto& [action, params, expected] : cases) {
    Desktop desktop;
    EXPECT_EQ(desktop.run(action, params), expected) << action << " " << params.dump();
  }
}

TEST(Dispatch, WaitsTheClampedSecondsOnTheClock) {
  using std::chrono::milliseconds;
  const std::tuple<json, const char*, milliseconds> cases[] = {
      {{{"seconds", 0}}, "Waited 0.1s", milliseconds{100}},
      {{{"seconds", 50}}, "Waited 10.0s", milliseconds{10000}},
      {{{"seconds", 1e308}}, "Waited 10.0s", milliseconds{10000}},
      {{{"seconds", -4}}, "Waited 0.1s", milliseconds{100}},
      {{{"seconds", "x"}}, "Waited 1.0s", milliseconds{1000}},
      {{{"seconds", 2.5}}, "Waited 2.5s", milliseconds{2500}},
  };
  for (const auto& [params, expected, slept] : cases) {
    Desktop desktop;
    EXPECT_EQ(desktop.run("wait", params), expected);
    EXPECT_EQ(std::chrono::duration_cast<milliseconds>(desktop.slept()), slept) << params.dump();
  }
}

TEST(Dispatch, ScrollsWithAtMostTwentyArrowPresses) {
  const std::tuple<json, const char*, std::vector<Press>> cases[] = {
      {{{"direction", "up"}, {"amount", -5}}, "Scrolled up -5 times", std::vector(5, Press{ArrowKey::kUp, {}})},
      {{{"amount", 2.5}}, "Scrolled down 3 times", std::vector(3, Press{ArrowKey::kDown, {}})},
      {{{"direction", "left"}, {"amount", 0}}, "Scrolled left 0 times", {}},
      {{{"direction", "right"}, {"amount", 1000}}, "Scrolled right 1000 times", std::vector(20, Press{ArrowKey::kRight, {}})},
      {{{"amount", std::numeric_limits<std::int64_t>::min()}}, "Scrolled down -9223372036854775808 times",
       std::vector(20, Press{ArrowKey::kDown, {}})},
      {{{"amount", std::numeric_limits<std::uint64_t>::max()}}, "Scrolled down 3 times",
       std::vector(3, Press{ArrowKey::kDown, {}})},
  };
  for (const auto& [params, expected, presses] : cases) {
    Desktop desktop;
    EXPECT_EQ(desktop.run("scroll", params), expected);
    EXPECT_EQ(desktop.keys.presses(), presses) << params.dump();
  }

  Desktop failing;
  failing.keys.fail_after(2, {KeyFailure::Kind::kFailed, "could not create key-down event"});
  EXPECT_EQ(failing.run("scroll", {{"amount", 5}}), "exec: could not create key-down event");
  EXPECT_EQ(failing.keys.presses().size(), 2u);
}

TEST(Dispatch, TypesTheShortcutsKeyWithItsModifiersHeld) {
  const KeyModifiers control_shift{.control = true, .shift = true};
  const std::tuple<const char*, std::vector<Press>> cases[] = {
      {"cmd + shift + k", {{U'k', control_shift}}},
      {"Control+Shift+K", {{U'K', control_shift}}},
      {"option+alt+x", {{U'x', {.alt = true}}}},
      {"k", {{U'k', {}}}},
      {"ctrl+é", {{U'é', {.control = true}}}},
      {"cmd+", {}},
  };
  for (const auto& [keys, presses] : cases) {
    Desktop desktop;
    EXPECT_EQ(desktop.run("keyboard_shortcut", {{"keys", keys}}), std::string("Pressed ") + keys);
    EXPECT_EQ(desktop.keys.presses(), presses) << keys;
  }

  Desktop without_key;
  without_key.keys.without_key(U'ж');
  EXPECT_EQ(without_key.run("keyboard_shortcut", {{"keys", "ctrl+ж"}}), "exec: keyboard shortcut: no key for ж");
}

TEST(Dispatch, ClicksTheControlOfTheRolesKind) {
  const std::tuple<const char*, ElementKind, const char*> cases[] = {
      {"link", ElementKind::kLink, "link"},
      {"AXLink", ElementKind::kLink, "link"},
      {"checkbox", ElementKind::kCheckBox, "checkbox"},
      {"AXCheckBox", ElementKind::kCheckBox, "checkbox"},
      {"menu item", ElementKind::kMenuItem, "menu item"},
      {"AXMenuItem", ElementKind::kMenuItem, "menu item"},
      {"text field", ElementKind::kTextField, "text field"},
      {"AXTextField", ElementKind::kTextField, "text field"},
      {"static text", ElementKind::kStaticText, "static text"},
      {"AXStaticText", ElementKind::kStaticText, "static text"},
      {"radio button", ElementKind::kRadioButton, "radio button"},
      {"AXRadioButton", ElementKind::kRadioButton, "radio button"},
      {"pop up button", ElementKind::kPopUpButton, "pop up button"},
      {"AXPopUpButton", ElementKind::kPopUpButton, "pop up button"},
      {"AXButton", ElementKind::kButton, "button"},
      {"axlink", ElementKind::kButton, "button"},
  };
  for (const auto& [role, kind, name] : cases) {
    Desktop desktop;
    EXPECT_EQ(desktop.run("click_element", {{"element", "Save"}, {"a11y_role", role}, {"app", "Editor"}}),
              fmt::format("Clicked {} \"Save\" in Editor", name));
    EXPECT_EQ(desktop.elements.clicks(), (std::vector{platform::fake::FakeUiElements::Click{"Editor", kind, "Save"}}));
  }

  Desktop missing;
  missing.elements.answer(false);
  EXPECT_EQ(missing.run("click_element", {{"element", "OK"}}), "exec: click: no button \"OK\" in System Events");
  missing.applications.answer(false);
  EXPECT_EQ(missing.run("open_app", {{"app", "Nowhere"}}), "exec: open app: no application named Nowhere");
}

TEST(Dispatch, ShowsNotificationsAndRefusesLinksWithoutADesktop) {
  Desktop desktop;
  EXPECT_EQ(desktop.run("notification", {{"message", "Done"}}), "Sent notification: Voro — Done");
  EXPECT_EQ(desktop.notifier.shown(), (std::vector<std::pair<std::string, std::string>>{{"Voro", "Done"}}));

  desktop.ports().open_url = nullptr;
  EXPECT_EQ(desktop.run("open_url", {{"url", "https://x"}}), "exec: open url: no desktop session");
}

TEST(MailtoComposer, EncodesEveryFieldIntoOneLink) {
  std::vector<std::string> opened;
  MailtoComposer composer([&](std::string_view url) -> Result<void, std::string> {
    opened.emplace_back(url);
    return {};
  });
  const auto prepared = composer.prepare_compose({"ana@example.com", "Q&A? #1", "Hi Ana,\nsee you\r\nBo"});
  ASSERT_TRUE(prepared);
  EXPECT_EQ(*prepared, "Mail compose prepared for ana@example.com — send manually in your mail app");
  EXPECT_EQ(opened, (std::vector<std::string>{
                        "mailto:ana%40example.com?subject=Q%26A%3F%20%231&body=Hi%20Ana%2C%0Asee%20you%0D%0ABo"}));

  MailtoComposer refusing([](std::string_view) -> Result<void, std::string> { return err(std::string("no mail app")); });
  EXPECT_EQ(ActError(refusing.prepare_compose({}).error()).text(), "mail: mail compose failed: no mail app");
}

}  // namespace
}  // namespace voro::actions
