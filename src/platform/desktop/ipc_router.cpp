#include "platform/desktop/ipc_router.h"

#include <nlohmann/json.hpp>

#include "base/log.h"

namespace voro::platform {

IpcReply IpcReply::error_text(std::string_view text) {
  return error(nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace voro::platform

namespace voro::platform::desktop {
namespace {

constexpr std::string_view kTarget = "voro_desktop_lib::ipc";

struct PageMessage {
  std::string token;
  bool main_frame = false;   // the bridge's stamp: sent from the top-level frame ...
  std::string frame_origin;  // ... of this origin
  std::string command;
  nlohmann::json args;
};

std::string text_member(const nlohmann::json& object, std::string_view key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A message is the bridge's stamp {token, frame: {main, origin}} on a line of its own, then the page's call
// {command, args}. They are read apart, so no text of the call can stand in for the stamp.
std::optional<PageMessage> read_message(std::string_view text) {
  const auto cut = text.find('\n');
  if (cut == std::string_view::npos) return std::nullopt;
  const auto stamp = nlohmann::json::parse(text.substr(0, cut), nullptr, false);
  auto call = nlohmann::json::parse(text.substr(cut + 1), nullptr, false);
  if (!stamp.is_object() || !call.is_object()) return std::nullopt;
  const auto command = call.find("command");
  const auto args = call.find("args");
  if (command == call.end() || !command->is_string() || command->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  if (args != call.end() && !args->is_object()) return std::nullopt;
  PageMessage message{text_member(stamp, "token"), false, {}, command->get<std::string>(),
                      args != call.end() ? std::move(*args) : nlohmann::json::object()};
  if (const auto frame = stamp.find("frame"); frame != stamp.end() && frame->is_object()) {
    const auto main = frame->find("main");
    message.main_frame = main != frame->end() && main->is_boolean() && main->get<bool>();
    message.frame_origin = text_member(*frame, "origin");
  }
  return message;
}

}  // namespace

std::string reply_text(const IpcReply& reply) {
  std::string text = reply.ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
  text += reply.json;
  text += '}';
  return text;
}

void IpcRouter::route(const PageSender& sender, std::string_view message, const IpcResolver& resolve) {
  auto read = read_message(message);
  if (!read) {
    resolve(IpcReply::error_text("invalid IPC message: expected {command, args}"));
    return;
  }
  // The window's top-level page: its bridge's token, and the frame the bridge ran in is that page's.
  const bool main_frame = !sender.expected_token.empty() && read->token == sender.expected_token &&
                          read->main_frame && read->frame_origin == sender.origin;
  const webapp::IpcCaller caller{sender.origin, main_frame, sender.window_label};
  if (auto allowed = permissions_.check(caller, read->command); !allowed) {
    log::warn(kTarget, "IPC message refused",
              {{"command", read->command}, {"origin", sender.origin}, {"window", sender.window_label},
               {"main_frame", caller.main_frame}});
    resolve(IpcReply::error_text(allowed.error()));
    return;
  }
  if (read->command.starts_with(kPluginPrefix)) {
    resolve(plugins_.run(read->command, read->args, sender.window_label));
    return;
  }
  commands_(IpcInvocation{std::move(read->command), std::move(read->args), std::string(sender.window_label)}, resolve);
}

}  // namespace voro::platform::desktop
