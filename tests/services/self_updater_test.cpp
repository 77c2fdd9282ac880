#include "services/self_updater.h"

#include <gtest/gtest.h>

#include "services/fake_release_feed.h"
#include "services/package_builder.h"
#include "services/signing_key.h"
#include "services/update_feed.h"
#include "support/temp_dir.h"

namespace voro::services {
namespace {

using testing::FakeReleaseFeed;
using testing::kFeedUrl;
using testing::kPackageUrl;
using testing::PackageBuilder;
using testing::SigningKey;

class SelfUpdaterTest : public ::testing::Test {
 protected:
  Result<SelfUpdater, std::string> build(webapp::UpdaterConfig config) {
    return SelfUpdater::build(config, "0.1.59", feed_.get(), InstallLocation{prefix_.path() / "voro", "voro"});
  }
  SelfUpdater updater() { return build({{kFeedUrl}, key_.public_key_setting()}).value(); }
  void offer(const std::string& version, const std::string& package) {
    feed_.offer(version, SigningKey::base64(key_.sign(package)), std::string(platform_target()));
    feed_.answer(kPackageUrl, 200, package);
  }

  SigningKey key_;
  FakeReleaseFeed feed_;
  voro::testing::TempDir prefix_;
  std::string package_ = PackageBuilder().program("voro", "0.1.60").finish();
};

TEST_F(SelfUpdaterTest, RefusesToRunWithoutFeedOrKey) {
  EXPECT_EQ(build({{}, key_.public_key_setting()}).error(), "the updater has no release feed endpoint");
  EXPECT_EQ(build({{kFeedUrl}, ""}).error(), "the updater has no public key for update signatures");
  EXPECT_EQ(build({{kFeedUrl}, "AAAA"}).error(), "the update public key is not a valid minisign public key");
  EXPECT_EQ(build({{kFeedUrl}, "not base64!"}).error(), "the update public key is not a valid minisign public key");
}

TEST_F(SelfUpdaterTest, OffersOnlyNewerVersions) {
  const std::string target(platform_target());
  const std::pair<std::string, bool> cases[] = {
      {"0.1.60", true}, {"0.2.0-beta.1", true}, {"0.1.59", false}, {"0.1.58", false}, {"0.1.59+2", false}};
  for (const auto& [version, newer] : cases) {
    feed_.offer(version, "c2ln", target);
    const auto offer = updater().check();
    ASSERT_TRUE(offer) << version << ": " << offer.error();
    EXPECT_EQ(offer->has_value(), newer) << version;
    if (newer) {
      EXPECT_EQ((*offer)->version, version);
      EXPECT_EQ((*offer)->url, kPackageUrl);
      EXPECT_EQ((*offer)->signature, "c2ln");
    }
  }
  const auto request = feed_.requests().front();
  EXPECT_EQ(request.url, kFeedUrl);
  ASSERT_EQ(request.headers.size(), 2u);
  EXPECT_EQ(request.headers[1].name, "user-agent");
  EXPECT_EQ(request.headers[1].value, "voro-updater/0.1.59");
  EXPECT_EQ(request.limit, GetLimit::Whole);
}

TEST_F(SelfUpdaterTest, BadFeedsAreCheckFailures) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"version":"1.x","platforms":{}})", "the release feed offers an invalid version `1.x`"},
      {R"({"version":"0.1.60","platforms":{"darwin-aarch64":{"url":"u","signature":"s"}}})",
       "the release feed has no package for " + std::string(platform_target())},
      {R"({"platforms":{}})", "the release feed is not valid: missing field `version` at line 1 column 16"},
      {"<html>", "the release feed is not valid: expected value at line 1 column 1"},
  };
  for (const auto& [body, text] : cases) {
    feed_.answer(kFeedUrl, 200, body);
    EXPECT_EQ(updater().check().error(), text) << body;
  }
  feed_.answer(kFeedUrl, 503, "busy");
  EXPECT_EQ(updater().check().error(), "the release feed answered with HTTP status 503");
  feed_.unreachable(kFeedUrl);
  EXPECT_EQ(updater().check().error(), std::string("error sending request for url (") + kFeedUrl + ")");
}

TEST_F(SelfUpdaterTest, LaterEndpointAnswersWhenTheFirstFails) {
  feed_.offer("0.1.60", "c2ln", std::string(platform_target()));
  const auto offer = build({{"https://down.invalid/latest.json", kFeedUrl}, key_.public_key_setting()})->check();
  ASSERT_TRUE(offer);
  EXPECT_TRUE(offer->has_value());
}

TEST_F(SelfUpdaterTest, DownloadAnswersOnlyVerifiedBytes) {
  offer("0.1.60", package_);
  const SelfUpdater self = updater();
  const auto update = self.check().value().value();
  const auto bytes = self.download(update);
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(*bytes, package_);
  EXPECT_EQ(feed_.requests().back().headers[0].value, "application/octet-stream");
  EXPECT_EQ(feed_.requests().back().limit, GetLimit::WhileMoving);

  std::string tampered = package_;
  tampered[tampered.size() / 2] ^= 0x20;
  feed_.answer(kPackageUrl, 200, tampered);
  EXPECT_EQ(self.download(update).error(), "the update signature does not match the package");
  feed_.answer(kPackageUrl, 200, package_.substr(0, package_.size() - 10));
  EXPECT_EQ(self.download(update).error(), "the update signature does not match the package");
  feed_.answer(kPackageUrl, 404, "");
  EXPECT_EQ(self.download(update).error(), "the update download answered with HTTP status 404");

  const SigningKey stranger;
  feed_.answer(kPackageUrl, 200, package_);
  AvailableUpdate foreign = update;
  foreign.signature = SigningKey::base64(stranger.sign(package_));
  EXPECT_EQ(self.download(foreign).error(), "the update was signed with a different key");
  foreign.signature = "%%%";
  EXPECT_EQ(self.download(foreign).error(), "the update signature is not a valid minisign signature");
}

}  // namespace
}  // namespace voro::services
