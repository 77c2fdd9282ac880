// The Drive commands against the local Voro service: the team's flag first, the subject encoded into the query,
// the link body, and the shared fixture's refusal.

#include "act/drive_commands.h"

#include <gtest/gtest.h>

#include "ask/gateway.h"
#include "feature_flags/feature_flags.h"
#include "session/session_fixture.h"
#include "support/command_probe.h"
#include "support/contract_case.h"

namespace voro::act {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

class DriveCommandsTest : public client::SessionServiceTest {
 protected:
  void SetUp() override {
    SessionServiceTest::SetUp();
    register_drive_commands(probe.commands, runtime);
    client::SessionStore session(account_token(system_clock(), 3600s), std::nullopt);
    probe.app.states.emplace<ask::GatewayHandle>(runtime,
                                                 client::VoroClient::with_session(runtime, {}, std::move(session)));
  }
  net::Runtime runtime;
  testing::CommandProbe probe;
};

TEST_F(DriveCommandsTest, FlagOffSendsNothing) {
  const auto off = testing::contract_case("commands/drive_sync_status.json", "drive_flag_off");
  EXPECT_EQ(probe.call("drive_sync_status"), "error: " + off.at("error").dump());
  EXPECT_EQ(probe.call("drive_list_artifacts", Json{{"subjectType", "contact"}, {"subjectId", "c"}}),
            "error: " + off.at("error").dump());
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(DriveCommandsTest, QueryIsEncodedAndTheLabelOnlyWhenGiven) {
  services::set_enabled({"drive"});
  service.script_json("GET", "/v1/drive/artifacts", 200, {{"artifacts", Json::array()}});
  EXPECT_EQ(probe.call("drive_list_artifacts", Json{{"subjectType", "contact"}, {"subjectId", "a&b c"}}),
            R"({"artifacts":[]})");
  EXPECT_EQ(service.requests().back().target, "/v1/drive/artifacts?subject_type=contact&subject_id=a%26b%20c");
  (void)probe.call("drive_link_file", Json{{"driveFileRowId", "f1"}, {"subjectType", "deal"}, {"subjectId", "d1"},
                                       {"label", nullptr}});
  EXPECT_EQ(service.requests().back().body, R"({"drive_file_row_id":"f1","subject_type":"deal","subject_id":"d1"})");
  (void)probe.call("drive_link_file", Json{{"driveFileRowId", "f1"}, {"subjectType", "deal"}, {"subjectId", "d1"},
                                       {"label", ""}});
  EXPECT_EQ(service.requests().back().body,
            R"({"drive_file_row_id":"f1","subject_type":"deal","subject_id":"d1","label":""})");
  service.script_json("GET", "/v1/drive/recent", 200, {{"files", "not a list"}});
  EXPECT_EQ(probe.call("drive_recent"), R"(error: "http: error decoding response body")");
}

}  // namespace
}  // namespace voro::act
