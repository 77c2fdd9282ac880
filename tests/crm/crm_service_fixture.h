#pragma once
// The CRM commands against the local Voro service, signed in with an hour-long account token, as the web
// interface calls them; `seen()` lists what reached the service.

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/session_tokens.h"
#include "crm/active_contact.h"
#include "crm/crm_bindings.h"
#include "session/session_fixture.h"
#include "support/command_probe.h"
#include "support/test_paths.h"

namespace voro::crm {

class CrmServiceTest : public client::SessionServiceTest {
 protected:
  void SetUp() override {
    SessionServiceTest::SetUp();
    register_crm_commands(probe.commands, runtime);
    probe.app.states.emplace<ActiveContactSlot>();
    client::remember_session_token(token);
  }

  std::string call(std::string name, nlohmann::json args = nlohmann::json::object()) {
    return probe.call(std::move(name), std::move(args));
  }
  std::string api(std::string method, std::string path, std::optional<nlohmann::json> body = std::nullopt) {
    nlohmann::json args = {{"method", std::move(method)}, {"path", std::move(path)}};
    if (body) args["body"] = *body;
    return call("crm_api", args);
  }
  std::optional<ActiveContact> active() { return probe.app.states.get<ActiveContactSlot>()->get(); }
  void make_active(std::string id) {
    probe.app.states.get<ActiveContactSlot>()->set(ActiveContact{std::move(id), "Old", {}, "ae", {}});
  }
  // Every case of the command's contract: with the service answering a case's result to `method` `path`, the
  // command answers it; a failing case answers its error.
  void expect_contract_cases(const std::string& command, const std::string& method, const std::string& path) {
    std::ifstream in(voro::testing::test_path(VORO_CONTRACTS_DIR) / "commands" / (command + ".json"));
    // Held by name: a range over the items of a temporary would outlive the parsed document.
    const nlohmann::json contract = nlohmann::json::parse(in);
    for (const auto& [name, c] : contract.at("cases").items()) {
      if (c.contains("result")) service.script_json(method, path, 200, c.at("result"));
      const std::string expected = c.contains("result") ? c.at("result").dump() : "error: " + c.at("error").dump();
      EXPECT_EQ(call(command, c.at("args")), expected) << command << "#" << name;
    }
  }
  // The body of the last request, parsed.
  nlohmann::json last_body() const { return nlohmann::json::parse(service.requests().back().body); }
  std::vector<std::string> seen() const {
    std::vector<std::string> lines;
    for (const auto& request : service.requests()) lines.push_back(request.method + " " + request.target);
    return lines;
  }

  net::Runtime runtime;
  testing::CommandProbe probe;
  const std::string token = account_token(system_clock(), std::chrono::hours(1));
};

}  // namespace voro::crm
