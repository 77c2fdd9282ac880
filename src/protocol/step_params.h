#pragma once
// Reading the parameters of a plan step: a value counts only when `params` is an object holding the key with the
// JSON type asked for; anything else reads as absent, so a mistyped parameter takes its default.
//
//   step_text(step.params, "to").value_or("")          // {"to": 5} gives ""
//   step_int64(step.params, "duration_minutes")        // 30.5 or 2^64-1 give none

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace voro::protocol {

// The value under `key`, whatever its type; null when `params` is not an object or lacks the key.
const nlohmann::json* step_param(const nlohmann::json& params, const char* key);
std::optional<std::string> step_text(const nlohmann::json& params, const char* key);
// Any JSON number, as a floating value.
std::optional<double> step_number(const nlohmann::json& params, const char* key);
// A JSON integer that fits a signed 64-bit value; fractions and larger unsigned values read as absent.
std::optional<std::int64_t> step_int64(const nlohmann::json& params, const char* key);
std::optional<bool> step_bool(const nlohmann::json& params, const char* key);

}  // namespace voro::protocol
