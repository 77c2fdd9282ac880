// Every command contract case holds the arguments a page sends. Replayed through the registered commands'
// parameter readers, each case must be read whole: no key the command never reads (the page's value would be lost
// without a word), and no required key missing. A case whose answer is the readers' own refusal must be refused
// with exactly that text.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "registered_commands.h"

namespace voro::shell {
namespace {

using nlohmann::json;

bool is_reader_refusal(const json& error) {
  return error.is_string() && error.get_ref<const std::string&>().starts_with("invalid args ");
}

TEST(CommandContracts, EveryCaseIsReadWholeByItsCommand) {
  RegisteredCommands registered;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(VORO_CONTRACTS_DIR) + "/commands")) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    std::ifstream in(file);
    const json contract = json::parse(in);
    const std::string command = contract.at("command").get<std::string>();
    EXPECT_EQ(file.stem().string(), command) << "a contract file is named after its command";
    for (const auto& [name, entry] : contract.at("cases").items()) {
      SCOPED_TRACE(fmt::format("{}#{}", file.stem().string(), name));
      if (!entry.contains("args")) {
        ADD_FAILURE() << "a case holds the arguments the page sends";
        continue;
      }
      const auto reading = registered.probe.commands.read_arguments(command, entry.at("args"));
      if (!reading) {
        ADD_FAILURE() << reading.error();
        continue;
      }
      EXPECT_TRUE(reading->unread.empty()) << "keys the command never reads: " << fmt::format("{}", reading->unread);
      const json error = entry.value("error", json());
      if (is_reader_refusal(error)) {
        EXPECT_EQ(reading->refusal, error.get<std::string>());
      } else {
        EXPECT_EQ(reading->refusal, std::nullopt);
      }
    }
  }
}

}  // namespace
}  // namespace voro::shell
