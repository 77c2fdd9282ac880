#include "platform/desktop/shell_plugins.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace voro::platform::desktop {
namespace {

using nlohmann::json;

struct Call {
  DesktopWindows& windows;
  EventHub& events;
  const UrlOpener& open_url;
  const webapp::PackageInfo& package;
  std::string_view command;
  const json& args;
  std::string_view label;
};

IpcReply invalid_args(std::string_view command, std::string_view what) {
  return ipc_error_text(fmt::format("invalid args for command {}: {}", command, what));
}

IpcReply null_or_error(const Result<void, std::string>& done) {
  return done ? ipc_value("null") : ipc_error_text(done.error());
}

template <class T, class ToJson>
IpcReply value_or_error(const Result<T, std::string>& done, ToJson to_json) {
  return done ? ipc_value(to_json(done.value()).dump()) : ipc_error_text(done.error());
}

json position_json(const PhysicalPosition& p) { return {{"x", p.x}, {"y", p.y}}; }
json size_json(const PhysicalSize& s) { return {{"width", s.width}, {"height", s.height}}; }

const json* member(const json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  const auto found = args.find(key);
  return found == args.end() ? nullptr : &*found;
}

// A whole number in the target's range; fractional pixels round to the nearest.
template <class T>
std::optional<T> whole_number(const json* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  const double number = std::round(value->get<double>());
  if (!(number >= static_cast<double>(std::numeric_limits<T>::min()) &&
        number <= static_cast<double>(std::numeric_limits<T>::max()))) {
    return std::nullopt;
  }
  return static_cast<T>(number);
}

std::optional<std::string> event_name(const json& args) {
  const json* event = member(args, "event");
  if (event == nullptr || !event->is_string() || !is_valid_event_name(event->get_ref<const std::string&>())) {
    return std::nullopt;
  }
  return event->get<std::string>();
}

std::string payload_text(const json& args) {
  const json* payload = member(args, "payload");
  return payload == nullptr ? "null" : payload->dump(-1, ' ', false, json::error_handler_t::replace);
}

IpcReply set_position(const Call& call) {
  const json* position = member(call.args, "position");
  const auto x = whole_number<std::int32_t>(position ? member(*position, "x") : nullptr);
  const auto y = whole_number<std::int32_t>(position ? member(*position, "y") : nullptr);
  if (!x || !y) return invalid_args(call.command, "`position` must be {x, y} in pixels");
  return null_or_error(call.windows.set_position(call.label, {*x, *y}));
}

IpcReply set_size(const Call& call) {
  const json* size = member(call.args, "size");
  const auto width = whole_number<std::uint32_t>(size ? member(*size, "width") : nullptr);
  const auto height = whole_number<std::uint32_t>(size ? member(*size, "height") : nullptr);
  if (!width || !height || *width == 0 || *height == 0) {
    return invalid_args(call.command, "`size` must be {width, height} in pixels, both above zero");
  }
  return null_or_error(call.windows.set_size(call.label, {*width, *height}));
}

IpcReply current_monitor(const Call& call) {
  return value_or_error(call.windows.current_monitor(call.label), [](const std::optional<MonitorInfo>& monitor) {
    if (!monitor) return json(nullptr);
    return json{{"name", monitor->name ? json(*monitor->name) : json(nullptr)},
                {"position", position_json(monitor->position)},
                {"size", size_json(monitor->size)},
                {"scaleFactor", monitor->scale_factor}};
  });
}

IpcReply listen(const Call& call) {
  const auto event = event_name(call.args);
  if (!event) return invalid_args(call.command, "`event` must be an event name");
  call.events.listen(call.label, *event);
  return ipc_value("null");
}

IpcReply unlisten(const Call& call) {
  const auto event = event_name(call.args);
  if (!event) return invalid_args(call.command, "`event` must be an event name");
  call.events.unlisten(call.label, *event);
  return ipc_value("null");
}

IpcReply emit(const Call& call) {
  const auto event = event_name(call.args);
  if (!event) return invalid_args(call.command, "`event` must be an event name");
  call.events.emit(*event, payload_text(call.args));
  return ipc_value("null");
}

// The target is a window label, or {label} / {kind, label} as the shell's own event API sends it.
IpcReply emit_to(const Call& call) {
  const auto event = event_name(call.args);
  const json* target = member(call.args, "target");
  const json* label = target && target->is_object() ? member(*target, "label") : target;
  if (!event || label == nullptr || !label->is_string()) {
    return invalid_args(call.command, "`event` must be an event name and `target` a window label");
  }
  call.events.emit_to(label->get_ref<const std::string&>(), *event, payload_text(call.args));
  return ipc_value("null");
}

IpcReply open_url(const Call& call) {
  const json* url = member(call.args, "url");
  if (url == nullptr || !url->is_string()) return invalid_args(call.command, "`url` must be a text");
  return null_or_error(call.open_url(url->get_ref<const std::string&>()));
}

using Handler = IpcReply (*)(const Call&);

struct PluginCommand {
  std::string_view name;
  Handler handler;
};

// Sorted by name.
constexpr auto kCommands = std::to_array<PluginCommand>({
    {"plugin:app|name", [](const Call& c) { return ipc_value(json(c.package.product_name).dump()); }},
    {"plugin:app|version",
     [](const Call& c) { return ipc_value(json(c.package.version.to_string()).dump()); }},
    {"plugin:event|emit", emit},
    {"plugin:event|emit_to", emit_to},
    {"plugin:event|listen", listen},
    {"plugin:event|unlisten", unlisten},
    {"plugin:opener|open_url", open_url},
    {"plugin:window|current_monitor", current_monitor},
    {"plugin:window|hide", [](const Call& c) { return null_or_error(c.windows.hide(c.label)); }},
    {"plugin:window|inner_position",
     [](const Call& c) { return value_or_error(c.windows.inner_position(c.label), position_json); }},
    {"plugin:window|inner_size",
     [](const Call& c) { return value_or_error(c.windows.inner_size(c.label), size_json); }},
    {"plugin:window|is_visible",
     [](const Call& c) { return value_or_error(c.windows.is_visible(c.label), [](bool v) { return json(v); }); }},
    {"plugin:window|minimize", [](const Call& c) { return null_or_error(c.windows.minimize(c.label)); }},
    {"plugin:window|outer_position",
     [](const Call& c) { return value_or_error(c.windows.outer_position(c.label), position_json); }},
    {"plugin:window|outer_size",
     [](const Call& c) { return value_or_error(c.windows.outer_size(c.label), size_json); }},
    {"plugin:window|scale_factor",
     [](const Call& c) { return value_or_error(c.windows.scale_factor(c.label), [](double v) { return json(v); }); }},
    {"plugin:window|set_focus", [](const Call& c) { return null_or_error(c.windows.focus(c.label)); }},
    {"plugin:window|set_position", set_position},
    {"plugin:window|set_size", set_size},
    {"plugin:window|show", [](const Call& c) { return null_or_error(c.windows.show(c.label)); }},
    {"plugin:window|start_dragging", [](const Call& c) { return null_or_error(c.windows.start_dragging(c.label)); }},
});

static_assert(std::is_sorted(kCommands.begin(), kCommands.end(),
                             [](const PluginCommand& a, const PluginCommand& b) { return a.name < b.name; }));

}  // namespace

std::string command_not_found(std::string_view command) { return fmt::format("Command {} not found", command); }

IpcReply ShellPlugins::run(std::string_view command, const nlohmann::json& args, std::string_view window_label) {
  const auto found = std::lower_bound(kCommands.begin(), kCommands.end(), command,
                                      [](const PluginCommand& entry, std::string_view key) { return entry.name < key; });
  if (found == kCommands.end() || found->name != command) return ipc_error_text(command_not_found(command));
  return found->handler(Call{windows_, events_, open_url_, package_, command, args, window_label});
}

}  // namespace voro::platform::desktop
