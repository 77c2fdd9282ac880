#include "protocol/step_params.h"

#include <limits>

namespace voro::protocol {

const nlohmann::json* step_param(const nlohmann::json& params, const char* key) {
  if (!params.is_object()) return nullptr;
  const auto found = params.find(key);
  return found == params.end() ? nullptr : &*found;
}

std::optional<std::string> step_text(const nlohmann::json& params, const char* key) {
  const nlohmann::json* value = step_param(params, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<double> step_number(const nlohmann::json& params, const char* key) {
  const nlohmann::json* value = step_param(params, key);
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

std::optional<std::int64_t> step_int64(const nlohmann::json& params, const char* key) {
  const nlohmann::json* value = step_param(params, key);
  if (!value || !value->is_number_integer()) return std::nullopt;
  if (value->is_number_unsigned() &&
      value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  return value->get<std::int64_t>();
}

std::optional<bool> step_bool(const nlohmann::json& params, const char* key) {
  const nlohmann::json* value = step_param(params, key);
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

}  // namespace voro::protocol
