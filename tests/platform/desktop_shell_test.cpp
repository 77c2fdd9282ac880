// The desktop shell's own logic against the fake windows: what pages may send, where it goes, and which window
// hears which event.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/desktop/bridge_script.h"
#include "platform/desktop/event_hub.h"
#include "platform/desktop/ipc_router.h"
#include "platform/desktop/navigation_policy.h"
#include "platform/fake/fake_desktop_shell.h"
#include "webapp/generated_context.h"
#include "webapp/window_declarations.h"

namespace voro::platform::desktop {
namespace {

using nlohmann::json;

struct Delivered {
  std::string label;
  std::string script;
  friend bool operator==(const Delivered&, const Delivered&) = default;
};

class DesktopRouting : public ::testing::Test {
 protected:
  DesktopRouting() {
    for (const auto& declaration : webapp::window_declarations()) EXPECT_TRUE(windows_.create(declaration));
  }

  // A page's call as the bridge sends it: its stamp (the token and the origin of the document it ran in), the
  // command and its arguments, each on a line of its own.
  struct Message {
    std::string stamp;
    json command;
    json args = json::object();
    std::string text() const { return stamp + "\n" + command.dump() + "\n" + args.dump(); }
  };

  // The answer as the page's bridge reads it: the whole reply text, whether it is a value, and the value or error.
  struct Reply {
    std::string text;
    bool ok = false;
    std::string json;
  };

  // Routes one message as the window's top-level page (with its token) or as something else.
  Reply send(std::string_view label, const Message& message, std::string_view origin = webapp::kAppOrigin) {
    return send_text(label, message.text(), origin);
  }
  Reply send_text(std::string_view label, std::string_view text, std::string_view origin = webapp::kAppOrigin) {
    std::optional<IpcReply> answer;
    router_.route(PageSender{origin, "page-token", label}, text, [&](IpcReply reply) { answer = std::move(reply); });
    EXPECT_TRUE(answer.has_value());
    if (!answer) return {};
    return {reply_text(*answer), answer->ok(), web_json_text(answer->ok() ? answer->value() : answer->error())};
  }
  static std::string stamp(std::string_view token = "page-token", std::string_view origin = webapp::kAppOrigin) {
    return std::string(token) + " " + std::string(origin);
  }
  static Message page(std::string command, json args = json::object()) {
    return {stamp(), std::move(command), std::move(args)};
  }

  std::vector<Delivered> delivered_;
  std::vector<IpcInvocation> commands_;
  std::vector<std::string> opened_;
  std::shared_ptr<const webapp::GeneratedContext> context_ = webapp::build_context();
  fake::FakeDesktopWindows windows_;
  EventHub events_{[this](std::string_view label, const std::string& script) {
    delivered_.push_back({std::string(label), script});
  }};
  ShellPlugins plugins_{windows_, events_,
                        [this](std::string_view url) -> Result<void, std::string> {
                          opened_.emplace_back(url);
                          return {};
                        },
                        context_->package};
  IpcRouter router_{context_->permissions, plugins_, [this](IpcInvocation call, const IpcResolver& resolve) {
                      commands_.push_back(call);
                      resolve(ipc_value(R"({"done":true})"));
                    }};
};

TEST_F(DesktopRouting, ProgramCommandsReachTheHandlerWithTheCallingWindow) {
  const auto reply = send("meeting", page("get_keystone_url", {{"b", 1}}));
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.text, R"({"ok":true,"value":{"done":true}})");
  // A value or error that is not text yet is written straight into the reply.
  EXPECT_EQ(reply_text(IpcReply(WebJson(json{{"b", 1}, {"a", "x"}}))), R"({"ok":true,"value":{"a":"x","b":1}})");
  EXPECT_EQ(reply_text(ipc_error_text("no \"way\"")), R"({"ok":false,"error":"no \"way\""})");
  ASSERT_EQ(commands_.size(), 1u);
  EXPECT_EQ(commands_[0].command, "get_keystone_url");
  EXPECT_EQ(commands_[0].window_label, "meeting");
  EXPECT_EQ(commands_[0].args, (json{{"b", 1}}));
  // A command line with escapes is read as JSON.
  EXPECT_TRUE(send_text("meeting", stamp() + "\n\"get\\u005fkeystone\\u005Furl\"\n{}").ok);
  EXPECT_EQ(commands_.back().command, "get_keystone_url");
  // A window outside the declarations may still call program commands, but no plug-in command.
  EXPECT_TRUE(send("chat", page("get_keystone_url")).ok);
  // No arguments reach the handler as an empty object, however the page spaced them.
  EXPECT_EQ(commands_.back().args, json::object());
  EXPECT_TRUE(send_text("chat", stamp() + "\n\"get_keystone_url\"\n{ }").ok);
  EXPECT_EQ(commands_.back().args, json::object());
  EXPECT_EQ(json::parse(send("chat", page("plugin:window|hide")).json), "Command plugin:window|hide not allowed by ACL");
}

TEST_F(DesktopRouting, RefusesWhatDoesNotComeFromTheTopLevelPageOfTheApplication) {
  struct Case {
    const char* what;
    Message message;
    std::string_view origin;
    std::string error;
  };
  const std::string origin(webapp::kAppOrigin);
  const Case cases[] = {
      {"remote page", page("get_keystone_url"), "https://example.com", "Command get_keystone_url not allowed by ACL"},
      {"no stamp", {"", "get_keystone_url"}, webapp::kAppOrigin, "Command get_keystone_url not allowed by ACL"},
      {"wrong token", {stamp("guess"), "plugin:app|version"}, webapp::kAppOrigin,
       "Command plugin:app|version not allowed by ACL"},
      {"the token alone", {"page-token", "get_keystone_url"}, webapp::kAppOrigin,
       "Command get_keystone_url not allowed by ACL"},
      {"the token from an opaque origin", {stamp("page-token", "null"), "get_keystone_url"}, webapp::kAppOrigin,
       "Command get_keystone_url not allowed by ACL"},
      {"the token from another origin", {stamp(), "get_keystone_url"}, "https://example.com",
       "Command get_keystone_url not allowed by ACL"},
      {"the token with more after the origin", {stamp() + " ", "get_keystone_url"}, webapp::kAppOrigin,
       "Command get_keystone_url not allowed by ACL"},
      {"the token with a longer origin", {stamp("page-token", origin + "x"), "get_keystone_url"}, webapp::kAppOrigin,
       "Command get_keystone_url not allowed by ACL"},
      {"the token after something else", {"x" + stamp(), "get_keystone_url"}, webapp::kAppOrigin,
       "Command get_keystone_url not allowed by ACL"},
      {"plug-in command outside the list", page("plugin:window|set_always_on_top"), webapp::kAppOrigin,
       "Command plugin:window|set_always_on_top not allowed by ACL"},
      {"no command", {stamp(), ""}, webapp::kAppOrigin, "invalid IPC message: expected {command, args}"},
      {"a command that is not a string", {stamp(), 7}, webapp::kAppOrigin,
       "invalid IPC message: expected {command, args}"},
      {"arguments not an object", {stamp(), "x", json::array()}, webapp::kAppOrigin,
       "invalid IPC message: expected {command, args}"},
  };
  for (const auto& c : cases) {
    const auto reply = send("notch", c.message, c.origin);
    EXPECT_FALSE(reply.ok) << c.what;
    EXPECT_EQ(json::parse(reply.json), c.error) << c.what;
  }
  // Text that is not a stamp line, a command line and the arguments; the call's own lines cannot stand in for the
  // stamp.
  for (const std::string& text :
       {std::string("not json"), stamp() + "\n\"get_keystone_url\"", std::string("\"get_keystone_url\"\n{}"),
        stamp() + "\n\"x\"\n{}\n{}", "\"get_keystone_url\"\n" + stamp() + "\n{}", stamp() + "\n\"a\"b\"\n{}",
        stamp() + "\n\"a\\\"\n{}", stamp() + "\nget_keystone_url\n{}", stamp() + "\n\"x\"\n{}}"}) {
    const auto reply = send_text("notch", text);
    EXPECT_FALSE(reply.ok) << text;
    EXPECT_EQ(json::parse(reply.json), "invalid IPC message: expected {command, args}") << text;
  }
  EXPECT_TRUE(commands_.empty());
}

TEST_F(DesktopRouting, WindowCommandsActOnTheCallingWindowOnly) {
  ASSERT_TRUE(windows_.show("onboarding"));
  ASSERT_TRUE(windows_.show("meeting"));
  EXPECT_TRUE(send("onboarding", page("plugin:window|hide", {{"label", "meeting"}})).ok);
  EXPECT_FALSE(windows_.window("onboarding")->visible);
  EXPECT_TRUE(windows_.window("meeting")->visible);

  EXPECT_TRUE(send("notch", page("plugin:window|set_size", {{"size", {{"width", 660}, {"height", 400.4}}}})).ok);
  EXPECT_EQ(windows_.window("notch")->size, (PhysicalSize{660, 400}));
  EXPECT_TRUE(send("notch", page("plugin:window|set_position", {{"position", {{"x", -20}, {"y", 5}}}})).ok);
  EXPECT_EQ(json::parse(send("notch", page("plugin:window|outer_position")).json), (json{{"x", -20}, {"y", 5}}));
  EXPECT_EQ(json::parse(send("notch", page("plugin:window|outer_size")).json), (json{{"width", 660}, {"height", 400}}));
  EXPECT_EQ(json::parse(send("notch", page("plugin:window|current_monitor")).json),
            (json{{"name", "fake"}, {"position", {{"x", 0}, {"y", 0}}}, {"size", {{"width", 1920}, {"height", 1080}}},
                  {"scaleFactor", 1.0}}));
  EXPECT_EQ(json::parse(send("meeting", page("plugin:app|version")).json), "0.1.59");
  EXPECT_EQ(json::parse(send("meeting", page("plugin:app|name")).json), "Voro");

  for (const json& bad : {json{{"size", {{"width", 0}, {"height", 10}}}}, json{{"size", {{"width", "wide"}}}},
                          json::object()}) {
    const auto reply = send("notch", page("plugin:window|set_size", bad));
    EXPECT_FALSE(reply.ok) << bad;
  }
  EXPECT_EQ(windows_.window("notch")->size, (PhysicalSize{660, 400}));
  // Granted to the pages but not offered by this shell.
  EXPECT_EQ(json::parse(send("notch", page("plugin:window|theme")).json), "Command plugin:window|theme not found");
}

TEST_F(DesktopRouting, EventsReachEveryListeningWindowIncludingTheSender) {
  EXPECT_TRUE(send("notch", page("plugin:event|listen", {{"event", "voro://call-notes-draft-sync"}})).ok);
  EXPECT_TRUE(send("meeting", page("plugin:event|listen", {{"event", "voro://call-notes-draft-sync"}})).ok);
  EXPECT_TRUE(
      send("meeting", page("plugin:event|emit", {{"event", "voro://call-notes-draft-sync"}, {"payload", {{"v", 1}}}})).ok);
  const std::string script = event_delivery_script("voro://call-notes-draft-sync", R"({"v":1})");
  EXPECT_EQ(delivered_, (std::vector<Delivered>{{"meeting", script}, {"notch", script}}));

  delivered_.clear();
  EXPECT_TRUE(send("meeting", page("plugin:event|unlisten", {{"event", "voro://call-notes-draft-sync"}})).ok);
  EXPECT_TRUE(send("notch", page("plugin:event|emit_to", {{"target", {{"kind", "WebviewWindow"}, {"label", "notch"}}},
                                                          {"event", "voro://call-notes-draft-sync"}})).ok);
  events_.emit("voro://call-notes-draft-sync", "null");
  EXPECT_EQ(delivered_, (std::vector<Delivered>{
                            {"notch", event_delivery_script("voro://call-notes-draft-sync", "null")},
                            {"notch", event_delivery_script("voro://call-notes-draft-sync", "null")}}));

  // A new page in the window starts with no listeners.
  delivered_.clear();
  events_.forget_window("notch");
  events_.emit("voro://call-notes-draft-sync", "null");
  EXPECT_TRUE(delivered_.empty());
  EXPECT_FALSE(send("notch", page("plugin:event|listen", {{"event", "bad name();"}})).ok);
}

TEST_F(DesktopRouting, NativePayloadsThatAreNotJsonNeverBecomeScript) {
  events_.listen("notch", "voro://state");
  events_.emit("voro://state", "alert(1)");
  events_.emit_to("notch", "voro://state", "1); alert(1");
  EXPECT_TRUE(delivered_.empty());
  events_.emit("voro://state", R"("idle")");
  EXPECT_EQ(delivered_.size(), 1u);
}

TEST_F(DesktopRouting, OpenerHandsOverTheUrl) {
  EXPECT_TRUE(send("notch", page("plugin:opener|open_url", {{"url", "https://example.com/"}})).ok);
  EXPECT_EQ(opened_, std::vector<std::string>{"https://example.com/"});
  EXPECT_FALSE(send("notch", page("plugin:opener|open_url", {{"url", 7}})).ok);
}

TEST(NavigationPolicy, LoadsOnlyTheApplicationAndFrameDocuments) {
  const auto context = webapp::build_context();
  struct Case {
    std::string_view uri;
    bool user_initiated;
    NavigationVerdict verdict;
  };
  const Case cases[] = {
      {"voro-app://localhost/notch", false, NavigationVerdict::Load},
      {"VORO-APP://LOCALHOST/meeting?x=1", false, NavigationVerdict::Load},
      {"about:blank", false, NavigationVerdict::Load},
      {"about:srcdoc", false, NavigationVerdict::Load},
      {"about:blankness", false, NavigationVerdict::Refuse},
      {"voro-app://elsewhere/notch", false, NavigationVerdict::Refuse},
      {"voro-app://localhost.evil.com/", false, NavigationVerdict::Refuse},
      {"https://example.com/", false, NavigationVerdict::Refuse},
      {"https://example.com/", true, NavigationVerdict::OpenExternally},
      {"mailto:ann@example.com", true, NavigationVerdict::OpenExternally},
      {"tel:+15550100", true, NavigationVerdict::OpenExternally},
      {"file:///etc/passwd", true, NavigationVerdict::Refuse},
      {"javascript:alert(1)", true, NavigationVerdict::Refuse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decide_navigation(c.uri, c.user_initiated, context->permissions), c.verdict) << c.uri;
  }
}

TEST(NavigationPolicy, OriginOfAUri) {
  EXPECT_EQ(uri_origin("voro-app://localhost/notch#x"), "voro-app://localhost");
  EXPECT_EQ(uri_origin("HTTPS://User@Example.COM:8443/a?b"), "https://example.com:8443");
  EXPECT_EQ(uri_origin("about:srcdoc"), "");
  EXPECT_EQ(uri_origin("file:///etc/passwd"), "");
}

TEST(BridgeScript, TheTokenAndEventsAreQuotedAsJson) {
  EXPECT_NE(bridge_script("a\"b").find(R"("a\"b")"), std::string::npos);
  EXPECT_EQ(event_delivery_script("a\"b", R"({"k":1})"),
            R"(window.__VORO_IPC_EVENT__ && window.__VORO_IPC_EVENT__("a\"b", {"k":1});)");
}

}  // namespace
}  // namespace voro::platform::desktop
