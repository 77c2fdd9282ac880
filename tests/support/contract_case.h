// The shared command and event fixtures of tests/contracts/, which the web interface's fake native side answers
// with: native tests check that a command or event produces what a case there says.
#pragma once

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/test_paths.h"

namespace voro::testing {

// contract_cases("commands/get_update_status.json") is the file's case objects by name.
inline nlohmann::json contract_cases(const std::string& file) {
  std::ifstream in(test_path(VORO_CONTRACTS_DIR) / file);
  return nlohmann::json::parse(in).at("cases");
}

// contract_case("commands/get_update_status.json", "pending") is that case's object ({"args", "result"|"error"}).
inline nlohmann::json contract_case(const std::string& file, const std::string& name) {
  return contract_cases(file).at(name);
}

// The same case with each object's keys in the order the file writes them, for a test of the order too
// (ordered_json values are equal only with their keys in the same order).
inline nlohmann::ordered_json ordered_contract_case(const std::string& file, const std::string& name) {
  std::ifstream in(test_path(VORO_CONTRACTS_DIR) / file);
  return nlohmann::ordered_json::parse(in).at("cases").at(name);
}

}  // namespace voro::testing
