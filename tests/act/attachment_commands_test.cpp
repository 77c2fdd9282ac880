// Attachment upload and deletion against the local Voro service, with the fake open panel and sparse files.

#include "act/attachment_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "ask/gateway.h"
#include "platform/fake/fake_file_dialog.h"
#include "session/session_fixture.h"
#include "support/command_probe.h"
#include "support/contract_case.h"
#include "support/temp_dir.h"

namespace voro::act {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

class AttachmentCommandsTest : public client::SessionServiceTest {
 protected:
  void SetUp() override {
    SessionServiceTest::SetUp();
    register_attachment_commands(probe.commands, runtime, files);
    client::SessionStore session(account_token(system_clock(), 3600s), std::nullopt);
    probe.app.states.emplace<ask::GatewayHandle>(runtime,
                                                 client::VoroClient::with_session(runtime, {}, std::move(session)));
  }
  std::filesystem::path sparse(const std::string& name, std::uintmax_t size) {
    const auto path = folder.path() / name;
    std::ofstream(path).close();
    std::filesystem::resize_file(path, size);
    return path;
  }
  net::Runtime runtime;
  platform::fake::FakeFileDialog files;
  testing::TempDir folder;
  testing::CommandProbe probe;
};

TEST_F(AttachmentCommandsTest, PickSizesAndUpload) {
  const Json uploaded = testing::contract_case("commands/attachment_pick_and_upload.json", "camel_case").at("result");
  service.route("POST", "/v1/attachments",
                [uploaded](const net::ServerRequest&) { return net::ServerResponse::json(200, uploaded); });
  EXPECT_EQ(probe.call("attachment_pick_and_upload"), R"(error: "No file selected")");
  files.choose(folder.path() / "gone.pdf");
  EXPECT_EQ(probe.call("attachment_pick_and_upload"),
            "error: " + testing::contract_case("commands/attachment_pick_and_upload.json", "unreadable")
                            .at("error")
                            .dump());
  // Anything but a regular file answers at once: a FIFO without a writer would hold a plain read for good.
  const auto fifo = folder.path() / "fifo.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::filesystem::path& odd : {folder.path(), fifo, std::filesystem::path("/dev/zero")}) {
    files.choose(odd);
    EXPECT_EQ(probe.call("attachment_pick_and_upload"), R"(error: "Is not a regular file")") << odd;
  }
  files.choose(sparse("empty.pdf", 0));
  EXPECT_EQ(probe.call("attachment_pick_and_upload"), R"(error: "File is empty")");
  files.choose(sparse("big.pdf", kAttachmentLimit + 1));
  EXPECT_EQ(probe.call("attachment_pick_and_upload"), R"(error: "File exceeds the 20 MB limit")");
  EXPECT_TRUE(service.requests().empty());
  // A file of exactly the limit passes the checks (the local service's own body limit is smaller).
  files.choose(sparse("limit.pdf", kAttachmentLimit));
  EXPECT_NE(probe.call("attachment_pick_and_upload"), R"(error: "File exceeds the 20 MB limit")");
  const auto small = folder.path() / "Report.PDF";
  std::ofstream(small) << "abc";
  files.choose(small);
  EXPECT_EQ(Json::parse(probe.call("attachment_pick_and_upload")), uploaded);
  EXPECT_EQ(service.requests().back().body,
            R"({"filename":"Report.PDF","mimeType":"application/pdf","dataBase64":"YWJj"})");
  for (const auto& filter : files.filters()) EXPECT_FALSE(filter.has_value());
}

TEST_F(AttachmentCommandsTest, DeleteEncodesTheTokenAndTakesAny2xx) {
  service.route("DELETE", "/v1/attachments/*", [](const net::ServerRequest&) {
    return net::ServerResponse::text(204, "");
  });
  EXPECT_EQ(probe.call("attachment_delete", Json{{"attachmentToken", "a/b"}}), "null");
  EXPECT_EQ(service.requests().back().target, "/v1/attachments/a%2Fb");
}

}  // namespace
}  // namespace voro::act
