#include "platform/desktop/ipc_router.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "protocol/json/codec.h"

namespace voro::platform::desktop {
namespace {

constexpr std::string_view kIpcRouterLogTarget = "voro_desktop_lib::ipc";

struct PageMessage {
  std::string_view stamp;
  std::string command;
  nlohmann::json args;
};

// The command as its JSON line gives it. A command name is plain text, and a JSON string without an escape or a
// control character is its own text between the quotes, so it is taken as it stands; any other line goes to the
// JSON reader.
std::optional<std::string> read_command(std::string_view line) {
  const bool plain = line.size() >= 2 && line.front() == '"' && line.back() == '"' &&
                     std::none_of(line.begin() + 1, line.end() - 1, [](char c) {
                       return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
                     });
  if (plain) return std::string(line.substr(1, line.size() - 2));
  auto command = nlohmann::json::parse(line, nullptr, false);
  if (!command.is_string()) return std::nullopt;
  return std::move(command.get_ref<std::string&>());
}

// A message is three lines: the bridge's stamp, then the page's command as a JSON string and its arguments as a
// JSON object; only arguments other than the empty object need the JSON reader. JSON text never holds a raw line
// break, so no text of the call can reach into the stamp's line.
std::optional<PageMessage> read_message(std::string_view text) {
  const auto stamp_end = text.find('\n');
  if (stamp_end == std::string_view::npos) return std::nullopt;
  const auto command_end = text.find('\n', stamp_end + 1);
  if (command_end == std::string_view::npos) return std::nullopt;
  auto command = read_command(text.substr(stamp_end + 1, command_end - stamp_end - 1));
  if (!command || command->empty()) return std::nullopt;
  // Most calls send no arguments, which the bridge writes as "{}".
  const auto args_text = text.substr(command_end + 1);
  auto args = args_text == "{}" ? nlohmann::json::object() : nlohmann::json::parse(args_text, nullptr, false);
  if (!args.is_object()) return std::nullopt;
  return PageMessage{text.substr(0, stamp_end), std::move(*command), std::move(args)};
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
  const WebJson& json = reply ? reply.value() : reply.error();
  const std::string_view opening = reply ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
  if (const auto* raw = std::get_if<protocol::json::RawJson>(&json)) {
    std::string text;
    text.reserve(opening.size() + raw->text.size() + 1);
    text.append(opening).append(raw->text).push_back('}');
    return text;
  }
  protocol::json::Writer writer;
  writer.begin_object();
  writer.key("ok");
  writer.boolean(reply.ok());
  writer.key(reply ? "value" : "error");
  protocol::json::Codec<nlohmann::json>::write(writer, std::get<nlohmann::json>(json));
  writer.end_object();
  return writer.take();
}

void IpcRouter::route(const PageSender& sender, std::string_view message, IpcResolver resolve) {
  auto read = read_message(message);
  if (!read) {
    resolve(ipc_error_text("invalid IPC message: expected {command, args}"));
    return;
  }
  const webapp::IpcCaller caller{sender.origin, stamped_by_top_level_page(read->stamp, sender), sender.window_label};
  if (auto allowed = permissions_.check(caller, read->command); !allowed) {
    log::warn(kIpcRouterLogTarget, "IPC message refused",
              {{"command", read->command},
               {"origin", sender.origin},
               {"window", sender.window_label},
               {"main_frame", caller.main_frame}});
    resolve(ipc_error_text(allowed.error()));
    return;
  }
  if (read->command.starts_with(kPluginPrefix)) {
    resolve(plugins_.run(read->command, read->args, sender.window_label));
    return;
  }
  commands_(IpcInvocation{std::move(read->command), std::move(read->args), std::string(sender.window_label)},
            std::move(resolve));
}

}  // namespace voro::platform::desktop
