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
  std::string_view stamp;
  std::string command;
  nlohmann::json args;
};

// A message is three lines: the bridge's stamp, then the page's command as a JSON string and its arguments as a
// JSON object. JSON text never holds a raw line break, so no text of the call can reach into the stamp's line.
std::optional<PageMessage> read_message(std::string_view text) {
  const auto stamp_end = text.find('\n');
  if (stamp_end == std::string_view::npos) return std::nullopt;
  const auto command_end = text.find('\n', stamp_end + 1);
  if (command_end == std::string_view::npos) return std::nullopt;
  const auto command = nlohmann::json::parse(text.substr(stamp_end + 1, command_end - stamp_end - 1), nullptr, false);
  if (!command.is_string() || command.get_ref<const std::string&>().empty()) return std::nullopt;
  auto args = nlohmann::json::parse(text.substr(command_end + 1), nullptr, false);
  if (!args.is_object()) return std::nullopt;
  return PageMessage{text.substr(0, stamp_end), command.get<std::string>(), std::move(args)};
}

// The stamp the bridge of the window's top-level page sends: its token, a space and the origin of the document it
// runs in. A frame inside the page gets no bridge, and no script can read the token out of it.
bool stamped_by_top_level_page(std::string_view stamp, const PageSender& sender) {
  const std::string_view token = sender.expected_token;
  return !token.empty() && stamp.size() == token.size() + 1 + sender.origin.size() && stamp.starts_with(token) &&
         stamp[token.size()] == ' ' && stamp.ends_with(sender.origin);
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
  const webapp::IpcCaller caller{sender.origin, stamped_by_top_level_page(read->stamp, sender), sender.window_label};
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
