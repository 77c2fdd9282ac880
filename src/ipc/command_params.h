#pragma once
// The parameters a command handler declares, in the order the dispatcher reads them:
//
//   arg<T>("call_id")         a required JSON argument; the key is the name in lower camel case ("callId").
//                             The handler receives a T.
//   optional_arg<T>("limit")  absent or null gives none; the handler receives a std::optional<T>.
//   state<T>("state")         the shared state registered for T; the handler receives a T&. The name is the one
//                             the "state not managed" refusal quotes.
//   app_handle()              the application handle; the handler receives an App&.
//   calling_window()          the window that invoked the command; the handler receives a const CallingWindow&.
//
// T is any type the record kit reads (texts, booleans, integers with their range rules, records, lists, enums,
// nlohmann::json for a value taken as it is); a value that does not read is refused with the kit's description.
// The first parameter that fails ends the reading and the handler is not called.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/result.h"
#include "ipc/app_handle.h"
#include "protocol/json/record.h"
#include "protocol/json/unknown_keys.h"

namespace voro::ipc {

struct CallingWindow {
  std::string label;
};

// What the web interface sent with the command: a JSON value (an object of arguments) or raw bytes.
using Bytes = std::vector<std::uint8_t>;
using InvokeBody = std::variant<nlohmann::json, Bytes>;

// "call_id" -> "callId"; a name already in camel case stays as it is.
std::string camel_case_key(std::string_view name);

// The refusals, worded once.
std::string invalid_args_error(std::string_view key, std::string_view command, std::string_view reason);
std::string missing_key_error(std::string_view command, std::string_view key);
std::string bytes_payload_error(std::string_view command, std::string_view key);
std::string state_not_managed_error(std::string_view key, std::string_view command);

// What reading the parameters made of the arguments: every key looked up, and each key inside an argument that no
// record field read ("calendarEdits.start_iso"). Kept only when asked for (Dispatcher::read_arguments).
struct ArgumentTrace {
  std::vector<std::string> looked_up;
  std::vector<std::string> unknown;
};

// What reading a parameter may look at.
struct ParamSource {
  std::string_view command;
  const InvokeBody& body;
  App& app;
  const CallingWindow& window;
  ArgumentTrace* trace;
};

// The argument under `key`: none when the body is an object without it (or not an object), an error when the
// body is bytes.
Result<const nlohmann::json*, std::string> find_argument(const ParamSource& source, std::string_view key);

// Reads the argument under `key` as a T, noting the keys inside it that nothing reads when the source is traced.
template <class T>
Result<T, std::string> read_argument(const nlohmann::json& value, std::string_view key, const ParamSource& source) {
  std::vector<std::string> unknown;
  auto read = [&] {
    if (source.trace == nullptr) return protocol::json::from_value<T>(value);
    const protocol::json::UnknownKeyTrace trace(unknown);
    return protocol::json::from_value<T>(value);
  }();
  for (const std::string& inner : unknown) source.trace->unknown.push_back(fmt::format("{}.{}", key, inner));
  if (!read) return err(invalid_args_error(key, source.command, read.error().text()));
  return std::move(read.value());
}

template <class T>
struct RequiredArg {
  std::string key;
};
template <class T>
struct OptionalArg {
  std::string key;
};
template <class T>
struct StateParam {
  std::string key;
};
struct AppParam {};
struct WindowParam {};

template <class T>
RequiredArg<T> arg(std::string_view name) {
  return {camel_case_key(name)};
}
template <class T>
OptionalArg<T> optional_arg(std::string_view name) {
  return {camel_case_key(name)};
}
template <class T>
StateParam<T> state(std::string_view name) {
  return {camel_case_key(name)};
}
inline AppParam app_handle() { return {}; }
inline WindowParam calling_window() { return {}; }

// Reading: each parameter yields the value it hands to the handler.
template <class T>
Result<T, std::string> read_param(const RequiredArg<T>& param, const ParamSource& source) {
  auto found = find_argument(source, param.key);
  if (!found) return err(std::move(found.error()));
  if (*found == nullptr) {
    return err(invalid_args_error(param.key, source.command, missing_key_error(source.command, param.key)));
  }
  return read_argument<T>(**found, param.key, source);
}

template <class T>
Result<std::optional<T>, std::string> read_param(const OptionalArg<T>& param, const ParamSource& source) {
  auto found = find_argument(source, param.key);
  if (!found) return err(std::move(found.error()));
  if (*found == nullptr || (*found)->is_null()) return std::optional<T>();
  auto value = read_argument<T>(**found, param.key, source);
  if (!value) return err(std::move(value.error()));
  return std::optional<T>(std::move(value.value()));
}

template <class T>
Result<std::shared_ptr<T>, std::string> read_param(const StateParam<T>& param, const ParamSource& source) {
  auto found = source.app.states.get<T>();
  // A traced reading never runs the handler and is about the arguments: a missing state does not end it.
  if (!found && source.trace == nullptr) return err(state_not_managed_error(param.key, source.command));
  return found;
}

inline Result<App*, std::string> read_param(const AppParam&, const ParamSource& source) { return &source.app; }

inline Result<const CallingWindow*, std::string> read_param(const WindowParam&, const ParamSource& source) {
  return &source.window;
}

// What the handler receives for each read value: states, the handle and the window by reference, arguments as
// values.
template <class T>
T& handler_arg(std::shared_ptr<T>& state) {
  return *state;
}
inline App& handler_arg(App*& app) { return *app; }
inline const CallingWindow& handler_arg(const CallingWindow*& window) { return *window; }
template <class T>
T&& handler_arg(T& value) {
  return std::move(value);
}

namespace detail {
template <class R>
struct ReadValue;
template <class T>
struct ReadValue<Result<T, std::string>> {
  using type = T;
};
}  // namespace detail

template <class P>
using ParamValue =
    typename detail::ReadValue<decltype(read_param(std::declval<const P&>(), std::declval<const ParamSource&>()))>::type;

// Reads the parameters in order; the first failure is the answer.
template <class... P>
Result<std::tuple<ParamValue<P>...>, std::string> read_params(const std::tuple<P...>& params,
                                                              const ParamSource& source) {
  std::tuple<std::optional<ParamValue<P>>...> slots;
  std::optional<std::string> failure;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          if (failure) return;
          auto value = read_param(std::get<I>(params), source);
          if (!value) {
            failure = std::move(value.error());
          } else {
            std::get<I>(slots).emplace(std::move(value.value()));
          }
        }(),
        ...);
  }(std::index_sequence_for<P...>{});
  if (failure) return err(std::move(*failure));
  return std::apply([](auto&... slot) { return std::tuple<ParamValue<P>...>(std::move(*slot)...); }, slots);
}

// Whether a parameter reads an argument key or a shared state; commands started as plain tasks take neither.
template <class P>
inline constexpr bool kReadsNothing = std::is_same_v<P, AppParam> || std::is_same_v<P, WindowParam>;

}  // namespace voro::ipc
