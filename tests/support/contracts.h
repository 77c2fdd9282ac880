#pragma once
// The shared contract fixtures (tests/contracts/README.md): one case of a command or event file, as JSON.

#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace voro::testing {

// contract_case("commands/get_update_status.json", "pending") is the case object of that file.
inline nlohmann::json contract_case(const std::string& file, const std::string& name) {
  std::ifstream in(std::string(VORO_CONTRACTS_DIR) + "/" + file);
  std::stringstream text;
  text << in.rdbuf();
  return nlohmann::json::parse(text.str()).at("cases").at(name);
}

}  // namespace voro::testing
