#include "ipc/dispatcher.h"

#include <algorithm>
#include <exception>

#include <fmt/format.h>

#include "base/log.h"

namespace voro::ipc {
namespace {

constexpr std::string_view kDispatcherLogTarget = "voro_desktop_lib::core";

std::string_view kind_name(CommandKind kind) {
  switch (kind) {
    case CommandKind::Sync:
      return "synchronous";
    case CommandKind::Async:
      return "asynchronous";
    case CommandKind::AsyncNoArgs:
      return "asynchronous without arguments";
  }
  return "unknown";
}

// A handler that throws must not leave its invocation unanswered nor let the exception reach the shell.
Answer handler_failure(std::string_view command, std::string_view what) {
  log::error(kDispatcherLogTarget, "command handler failed", {{"command", command}, {"error", what}});
  return error_answer(fmt::format("command {} failed: {}", command, what));
}

}  // namespace

std::string command_not_found_error(std::string_view command) { return fmt::format("Command {} not found", command); }

void Dispatcher::add(std::string_view name, CommandKind kind, Bodies bodies) {
  const auto listed = command_kind(name);
  if (!listed) throw std::logic_error(fmt::format("command `{}` is not in the command table", name));
  if (*listed != kind) {
    throw std::logic_error(fmt::format("command `{}` is registered as {} but the command table lists it as {}", name,
                                       kind_name(kind), kind_name(*listed)));
  }
  if (!commands_.try_emplace(std::string(name), Command{kind, std::move(bodies)}).second) {
    throw std::logic_error(fmt::format("command `{}` is registered twice", name));
  }
}

bool Dispatcher::dispatch(Invocation invocation) {
  const auto found = commands_.find(std::string_view(invocation.command));
  if (found == commands_.end()) {
    invocation.resolve(error_answer(command_not_found_error(invocation.command)));
    return false;
  }
  const Command& command = found->second;
  if (command.kind != CommandKind::Sync) {
    spawner_.spawn([&command, &app = app_, invocation = std::move(invocation)]() mutable {
      return answer_async(command, app, std::move(invocation));
    });
    return true;
  }
  const ParamSource source{invocation.command, invocation.body, app_, invocation.window, nullptr};
  Answer answer = [&] {
    try {
      return command.bodies.run_sync(source);
    } catch (const std::exception& failure) {
      return handler_failure(invocation.command, failure.what());
    } catch (...) {
      return handler_failure(invocation.command, "unknown exception");
    }
  }();
  invocation.resolve(std::move(answer));
  return true;
}

Result<ArgumentReading, std::string> Dispatcher::read_arguments(std::string_view name, const InvokeBody& body) {
  const auto found = commands_.find(name);
  if (found == commands_.end()) return err(command_not_found_error(name));
  ArgumentTrace trace;
  const CallingWindow window{"notch"};
  ArgumentReading reading;
  reading.refusal = found->second.bodies.read(ParamSource{name, body, app_, window, &trace});
  const auto* arguments = std::get_if<nlohmann::json>(&body);
  if (arguments != nullptr && arguments->is_object()) {
    for (const auto& [key, value] : arguments->items()) {
      if (std::find(trace.looked_up.begin(), trace.looked_up.end(), key) == trace.looked_up.end()) {
        reading.unread.push_back(key);
      }
    }
  }
  for (std::string& key : trace.unknown) {
    if (std::find(reading.unread.begin(), reading.unread.end(), key) == reading.unread.end()) {
      reading.unread.push_back(std::move(key));
    }
  }
  return reading;
}

Task<void> Dispatcher::answer_async(const Command& command, App& app, Invocation invocation) {
  const ParamSource source{invocation.command, invocation.body, app, invocation.window, nullptr};
  std::optional<Answer> answer;
  try {
    answer.emplace(co_await command.bodies.run_async(source));
  } catch (const std::exception& failure) {
    answer.emplace(handler_failure(invocation.command, failure.what()));
  } catch (...) {
    answer.emplace(handler_failure(invocation.command, "unknown exception"));
  }
  invocation.resolve(std::move(*answer));
}

}  // namespace voro::ipc
