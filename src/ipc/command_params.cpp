#include "ipc/command_params.h"

namespace voro::ipc {

std::string camel_case_key(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  bool upper_next = false;
  for (const char c : name) {
    if (c == '_' && !key.empty()) {
      upper_next = true;
      continue;
    }
    key.push_back(upper_next && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    upper_next = false;
  }
  return key;
}

std::string invalid_args_error(std::string_view key, std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string missing_key_error(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

std::string bytes_payload_error(std::string_view command, std::string_view key) {
  return fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command, key);
}

std::string state_not_managed_error(std::string_view key, std::string_view command) {
  return fmt::format(
      "state not managed for field `{}` on command `{}`. The state must be registered with the application before "
      "this command is used.",
      key, command);
}

Result<const nlohmann::json*, std::string> find_argument(const ParamSource& source, std::string_view key) {
  const auto* arguments = std::get_if<nlohmann::json>(&source.body);
  if (arguments == nullptr) {
    return err(invalid_args_error(key, source.command, bytes_payload_error(source.command, key)));
  }
  if (source.trace != nullptr) source.trace->looked_up.emplace_back(key);
  if (!arguments->is_object()) return static_cast<const nlohmann::json*>(nullptr);
  const auto found = arguments->find(key);
  if (found == arguments->end()) return static_cast<const nlohmann::json*>(nullptr);
  return &*found;
}

}  // namespace voro::ipc
