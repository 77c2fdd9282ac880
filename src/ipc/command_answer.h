#pragma once
// What a command answers: its value or its error, each as JSON for the web interface. Handlers return their
// natural types; to_answer turns them into JSON once, here.
//
//   handler returns                      answered as
//   void                                 null
//   Result<void, E>                      null, or the error
//   Result<T, E>                         T, or the error
//   std::optional<T>                     null when empty, else T
//   std::string, bool, numbers           the JSON value
//   nlohmann::json                       as it is (keys sorted)
//   nlohmann::ordered_json, RawJson      the text in its own key order
//   records of the record kit            written by the kit in declaration order (also lists and maps of them)
// An error E goes through the same table: a text error reaches the page as the sentence itself.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "platform/event_emitter.h"
#include "protocol/json/record.h"

namespace voro::ipc {

using platform::WebJson;
using Answer = Result<WebJson, WebJson>;

namespace detail {

template <class T>
inline constexpr bool kIsResult = false;
template <class T, class E>
inline constexpr bool kIsResult<Result<T, E>> = true;

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

}  // namespace detail

template <class T>
WebJson to_web_json(T value) {
  if constexpr (std::is_same_v<T, WebJson>) {
    return value;
  } else if constexpr (std::is_same_v<T, nlohmann::json> || std::is_same_v<T, protocol::json::RawJson>) {
    return WebJson(std::move(value));
  } else if constexpr (std::is_same_v<T, nlohmann::ordered_json>) {
    return protocol::json::RawJson{value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)};
  } else if constexpr (detail::kIsOptional<T>) {
    if (!value) return nlohmann::json(nullptr);
    return to_web_json(std::move(*value));
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> ||
                       std::is_arithmetic_v<T>) {
    return nlohmann::json(std::move(value));
  } else {
    return protocol::json::to_raw(value);
  }
}

template <class R>
Answer to_answer(R result) {
  if constexpr (detail::kIsResult<R>) {
    if (!result) return err(to_web_json(std::move(result.error())));
    if constexpr (std::is_same_v<R, Result<void, std::remove_cvref_t<decltype(result.error())>>>) {
      return WebJson(nlohmann::json(nullptr));
    } else {
      return to_web_json(std::move(result.value()));
    }
  } else {
    return to_web_json(std::move(result));
  }
}

inline Answer null_answer() { return WebJson(nlohmann::json(nullptr)); }

inline Answer error_answer(std::string text) { return err(WebJson(nlohmann::json(std::move(text)))); }

}  // namespace voro::ipc
