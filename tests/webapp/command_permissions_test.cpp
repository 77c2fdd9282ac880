#include "webapp/command_permissions.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace voro::webapp {
namespace {

constexpr bool kMainFrame = true;
constexpr bool kSubFrame = false;

struct PermissionCase {
  IpcCaller caller;
  std::string command;
  bool allowed;
};

TEST(CommandPermissions, GrantsTheResolvedListToTheThreeWindowsOnly) {
  const auto permissions = CommandPermissions::embedded();
  EXPECT_EQ(permissions.grants().size(), 109u);
  for (const auto& grant : permissions.grants()) {
    EXPECT_TRUE(grant.command.starts_with("plugin:")) << grant.command;
    EXPECT_EQ(std::vector<std::string_view>(grant.windows.begin(), grant.windows.end()),
              (std::vector<std::string_view>{"meeting", "notch", "onboarding"}))
        << grant.command;
  }
}

TEST(CommandPermissions, ChecksOriginFrameAndWindow) {
  const auto permissions = CommandPermissions::embedded();
  const std::vector<PermissionCase> cases = {
      // Plug-in commands the pages use, from each of the three windows.
      {{kAppOrigin, kMainFrame, "onboarding"}, "plugin:window|minimize", true},
      {{kAppOrigin, kMainFrame, "notch"}, "plugin:window|start_dragging", true},
      {{kAppOrigin, kMainFrame, "meeting"}, "plugin:event|listen", true},
      {{kAppOrigin, kMainFrame, "meeting"}, "plugin:app|version", true},
      {{kAppOrigin, kMainFrame, "notch"}, "plugin:opener|open_url", true},
      {{kAppOrigin, kMainFrame, "notch"}, "plugin:updater|check", true},
      // What the list leaves out is denied to every window.
      {{kAppOrigin, kMainFrame, "notch"}, "plugin:window|close", false},
      {{kAppOrigin, kMainFrame, "meeting"}, "plugin:window|set_always_on_top", false},
      {{kAppOrigin, kMainFrame, "onboarding"}, "plugin:window|destroy", false},
      {{kAppOrigin, kMainFrame, "notch"}, "plugin:webview|create_webview", false},
      {{kAppOrigin, kMainFrame, "notch"}, "plugin:opener|open_path", false},
      {{kAppOrigin, kMainFrame, "notch"}, "plugin:window|MINIMIZE", false},
      {{kAppOrigin, kMainFrame, "notch"}, "plugin:window|minimize ", false},
      {{kAppOrigin, kMainFrame, "notch"}, "plugin:", false},
      // A window the declarations do not hold calls no plug-in command, but every program command.
      {{kAppOrigin, kMainFrame, "chat"}, "plugin:window|minimize", false},
      {{kAppOrigin, kMainFrame, "buddy"}, "plugin:event|listen", false},
      {{kAppOrigin, kMainFrame, "chat"}, "get_auth_status", true},
      {{kAppOrigin, kMainFrame, "buddy"}, "crm_api", true},
      {{kAppOrigin, kMainFrame, "notch"}, "no_such_command", true},  // the dispatcher answers "not found"
      // Nothing from another origin or from a frame inside a page, whatever the window.
      {{"https://evil.example", kMainFrame, "notch"}, "get_auth_status", false},
      {{"https://evil.example", kMainFrame, "notch"}, "plugin:window|minimize", false},
      {{"voro-app://localhost.evil.example", kMainFrame, "notch"}, "get_auth_status", false},
      {{"VORO-APP://localhost", kMainFrame, "notch"}, "get_auth_status", false},
      {{"null", kMainFrame, "notch"}, "get_auth_status", false},
      {{kAppOrigin, kSubFrame, "notch"}, "get_auth_status", false},
      {{kAppOrigin, kSubFrame, "meeting"}, "plugin:event|emit", false},
  };
  for (const auto& c : cases) {
    const auto checked = permissions.check(c.caller, c.command);
    const std::string label = std::string(c.caller.origin) + " " + std::string(c.caller.window_label) + " " + c.command;
    EXPECT_EQ(checked.ok(), c.allowed) << label;
    if (!c.allowed && !checked.ok()) {
      EXPECT_EQ(checked.error(), "Command " + c.command + " not allowed by ACL") << label;
    }
  }
}

TEST(CommandPermissions, OpenerScope) {
  const auto permissions = CommandPermissions::embedded();
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://voro.so/pricing?x=1#y", true},
      {"http://localhost:8080/", true},
      {"HTTPS://Example.com/Path", true},
      {"mailto:ana@example.com?subject=Hi", true},
      {"tel:+15551234567", true},
      {"https://", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com", false},
      {"data:text/html,hi", false},
      {"voro://invite/accept?token=x", false},
      {"/home/user/file.txt", false},
      {"https:example.com", false},
      {" https://example.com", false},
      {"", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(permissions.opener_allows(url), allowed) << url;
}

TEST(CommandPermissions, RefusesAnUnsortedList) {
  const std::string_view windows[] = {"notch"};
  const generated::CommandGrant unsorted[] = {{"plugin:b|x", windows}, {"plugin:a|x", windows}};
  EXPECT_THROW(CommandPermissions(unsorted, {}), std::invalid_argument);
  const generated::CommandGrant repeated[] = {{"plugin:a|x", windows}, {"plugin:a|x", windows}};
  EXPECT_THROW(CommandPermissions(repeated, {}), std::invalid_argument);
}

}  // namespace
}  // namespace voro::webapp
