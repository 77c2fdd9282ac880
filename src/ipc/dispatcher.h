#pragma once
// The one door from the web interface into native code. Every invocation names a command of the command table;
// the dispatcher reads the command's declared parameters from the invocation and the shared-state registry,
// runs its handler (synchronous commands at once on the calling thread, asynchronous ones as a task on the
// runtime) and answers exactly once. It owns no feature code: each subsystem registers its own commands.
//
//   void register_calls_commands(ipc::Dispatcher& commands) {
//     commands.sync("set_mic_owner",
//                   [](const std::string& owner, calls::MicOwnerFlag& flag) { calls::set_mic_owner(flag, owner); },
//                   ipc::arg<std::string>("owner"), ipc::state<calls::MicOwnerFlag>("state"));
//     commands.async("voro_ask",
//                    [](AskArgs args, GatewayHandle& gateway) -> ipc::Task<Result<RawJson, std::string>> {
//                      co_return co_await ask(gateway, std::move(args));
//                    },
//                    ipc::arg<AskArgs>("args"), ipc::state<GatewayHandle>("gateway"));
//     commands.async_no_args("team_list_members", [&client]() { return list_members(client); });
//   }
//
// Parameters are declared after the handler, in the order they are read (command_params.h); the handler takes
// them in the same order. Handlers return any type of command_answer.h; an asynchronous handler may also return
// a Task of one, which the dispatcher awaits on the runtime.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "ipc/app_handle.h"
#include "ipc/command_answer.h"
#include "ipc/command_params.h"
#include "ipc/command_table.h"

namespace voro::ipc {

template <class T>
using Task = boost::asio::awaitable<T>;

// Starts the tasks of asynchronous commands: the runtime in the program, a hand-run loop in tests.
class TaskSpawner {
 public:
  virtual ~TaskSpawner() = default;
  virtual void spawn(std::function<Task<void>()> task) = 0;
};

// Receives the one answer of an invocation, on whichever thread produced it.
using Resolver = std::function<void(Answer)>;

struct Invocation {
  std::string command;
  InvokeBody body;
  CallingWindow window;
  Resolver resolve;
};

std::string command_not_found_error(std::string_view command);

// What a command's declared parameters make of a body: the argument keys nothing reads (top-level keys never
// looked up, and keys inside an argument that no record field reads, as "calendarEdits.start_iso"), and the
// refusal when a parameter does not read.
struct ArgumentReading {
  std::vector<std::string> unread;
  std::optional<std::string> refusal;
};

namespace detail {

template <class T>
inline constexpr bool kIsTask = false;
template <class T>
inline constexpr bool kIsTask<Task<T>> = true;

template <class H, class Values>
auto call_handler(H& handler, Values& values) {
  return std::apply([&](auto&... value) { return handler(handler_arg(value)...); }, values);
}

template <class H, class... P>
Answer run_sync(const H& handler, const std::tuple<P...>& params, const ParamSource& source) {
  auto values = read_params(params, source);
  if (!values) return error_answer(std::move(values.error()));
  using R = decltype(call_handler(handler, values.value()));
  if constexpr (std::is_void_v<R>) {
    call_handler(handler, values.value());
    return null_answer();
  } else {
    return to_answer(call_handler(handler, values.value()));
  }
}

// Takes the handler and the declarations by value so that the coroutine frame owns what it uses while suspended.
template <class H, class... P>
Task<Answer> run_async(H handler, std::tuple<P...> params, const ParamSource& source) {
  auto values = read_params(params, source);
  if (!values) co_return error_answer(std::move(values.error()));
  using R = decltype(call_handler(handler, values.value()));
  if constexpr (kIsTask<R>) {
    using V = typename R::value_type;
    if constexpr (std::is_void_v<V>) {
      co_await call_handler(handler, values.value());
      co_return null_answer();
    } else {
      co_return to_answer(co_await call_handler(handler, values.value()));
    }
  } else if constexpr (std::is_void_v<R>) {
    call_handler(handler, values.value());
    co_return null_answer();
  } else {
    co_return to_answer(call_handler(handler, values.value()));
  }
}

}  // namespace detail

class Dispatcher {
 public:
  Dispatcher(App& app, TaskSpawner& spawner) : app_(app), spawner_(spawner) {}
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // The application its handlers serve, for registrations that also install the feature's hooks.
  App& app() const { return app_; }

  // Registration, at start-up. Each throws std::logic_error naming the command when the name is not in the
  // command table, the table gives it another kind, it is registered twice, or (async_no_args) a parameter would
  // read an argument or a state.
  template <class H, class... P>
  void sync(std::string_view name, H handler, P... params) {
    add(name, CommandKind::Sync,
        {[handler = std::move(handler), params = std::make_tuple(params...)](const ParamSource& source) {
           return detail::run_sync(handler, params, source);
         },
         {}, read_body(params...)});
  }

  template <class H, class... P>
  void async(std::string_view name, H handler, P... params) {
    add(name, CommandKind::Async, {{}, async_body(std::move(handler), params...), read_body(params...)});
  }

  // The asynchronous commands that take no arguments: keys sent with them are ignored. The handler may take the
  // application handle and the calling window, nothing else.
  template <class H, class... P>
  void async_no_args(std::string_view name, H handler, P... params) {
    static_assert((kReadsNothing<P> && ...), "a command without arguments reads no key and no shared state");
    add(name, CommandKind::AsyncNoArgs, {{}, async_body(std::move(handler), params...), read_body(params...)});
  }

  // Takes charge of the invocation and answers it exactly once: a synchronous command before returning, an
  // asynchronous one from its task (which reads the parameters too). Names match byte for byte. A name that is
  // not registered (unknown, or its subsystem not built) is answered "Command <name> not found" and gives false.
  bool dispatch(Invocation invocation);

  // Whether a handler is registered under `name`: asked, never run (some commands relaunch or sign out), so a
  // check can hold the registrations against the command table.
  bool is_registered(std::string_view name) const { return commands_.contains(name); }

  // Reads the command's parameters from `body` as an invocation would, without running the handler, so a check can
  // hold what a page sends against what the command reads. Shared states are neither needed nor changed. Errors with
  // the not-found text when nothing is registered under `name`.
  Result<ArgumentReading, std::string> read_arguments(std::string_view name, const InvokeBody& body);

 private:
  using SyncBody = std::function<Answer(const ParamSource&)>;
  using AsyncBody = std::function<Task<Answer>(const ParamSource&)>;
  using ReadBody = std::function<std::optional<std::string>(const ParamSource&)>;

  struct Bodies {
    SyncBody run_sync;
    AsyncBody run_async;
    ReadBody read;
  };

  struct Command {
    CommandKind kind;
    Bodies bodies;
  };

  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };

  template <class H, class... P>
  static AsyncBody async_body(H handler, P... params) {
    return [handler = std::move(handler), params = std::make_tuple(std::move(params)...)](const ParamSource& source) {
      return detail::run_async(handler, params, source);
    };
  }

  template <class... P>
  static ReadBody read_body(P... params) {
    return [params = std::make_tuple(std::move(params)...)](const ParamSource& source) -> std::optional<std::string> {
      auto values = read_params(params, source);
      if (!values) return std::move(values.error());
      return std::nullopt;
    };
  }

  void add(std::string_view name, CommandKind kind, Bodies bodies);
  static Task<void> answer_async(const Command& command, App& app, Invocation invocation);

  App& app_;
  TaskSpawner& spawner_;
  std::unordered_map<std::string, Command, NameHash, std::equal_to<>> commands_;
};

}  // namespace voro::ipc
