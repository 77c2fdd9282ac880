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
  std::string command;
  nlohmann::json args;
};

std::optional<PageMessage> read_message(std::string_view text) {
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  const auto token = parsed.find("token");
  const auto command = parsed.find("command");
  const auto args = parsed.find("args");
  if (command == parsed.end() || !command->is_string() || command->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  if (args != parsed.end() && !args->is_object()) return std::nullopt;
  return PageMessage{token != parsed.end() && token->is_string() ? token->get<std::string>() : std::string(),
                     command->get<std::string>(),
                     args != parsed.end() ? std::move(*args) : nlohmann::json::object()};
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
  const webapp::IpcCaller caller{sender.origin, !sender.expected_token.empty() && read->token == sender.expected_token,
                                 sender.window_label};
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
