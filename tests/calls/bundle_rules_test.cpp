#include "calls/bundle_rules.h"

#include <gtest/gtest.h>

#include "calls/call_probes.h"
#include "platform/fake/fake_call_evidence.h"

namespace voro::calls {
namespace {

using platform::ProcessMicInput;

TEST(BundleRulesTest, ConferencingPlatformsFollowTheRuleOrder) {
  const std::pair<const char*, std::optional<CallPlatform>> cases[] = {
      {"US.ZOOM.XOS", CallPlatform::Zoom},
      {"com.example.zoomhelper", CallPlatform::Zoom},
      {"com.example.whisper-zoom", std::nullopt},  // dictation comes first
      {"com.microsoft.teams2", CallPlatform::Teams},
      {"com.apple.TelephonyUtilities", CallPlatform::Phone},
      {"com.apple.FaceTime", CallPlatform::Facetime},
      {"com.apple.facetime.extra", std::nullopt},
      {"com.apple.avconferenced", CallPlatform::Facetime},
      {"com.tinyspeck.slackmacgap", CallPlatform::Other},
      // A bare program name (Linux) names a platform only as a whole word.
      {"zoomer", std::nullopt},
      {"zoom", CallPlatform::Zoom},
      {"teamspeak3", std::nullopt},
      {"slack", CallPlatform::Other},
      {"Discord", CallPlatform::Other},
      {"slackware-updater", std::nullopt},
      {"com.google.chrome", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [bundle, expected] : cases) EXPECT_EQ(platform_for_conferencing_bundle(bundle), expected) << bundle;
}

TEST(BundleRulesTest, BrowserIdentities) {
  EXPECT_TRUE(is_chromium_browser_bundle("com.google.Chrome.canary"));
  EXPECT_TRUE(is_chromium_browser_bundle("ORG.MOZILLA.FIREFOX"));
  EXPECT_FALSE(is_chromium_browser_bundle("com.google.chromecast"));
  EXPECT_FALSE(is_chromium_browser_bundle(""));
  EXPECT_TRUE(is_safari_bundle("com.apple.Safari"));
  EXPECT_TRUE(is_safari_bundle("com.apple.safari.technologypreview"));
  EXPECT_FALSE(is_safari_bundle("com.apple.safarix"));
  EXPECT_TRUE(is_webkit_helper_bundle("com.apple.WebKit.WebContent"));
  EXPECT_FALSE(is_webkit_helper_bundle("com.apple.webkitx"));
  EXPECT_TRUE(is_dictation_app_identity("com.example.Speech-To-Text"));
  EXPECT_FALSE(is_dictation_app_identity("com.example.notes"));
}

TEST(CallProbesTest, TheProgramsOwnRecordersAndIdleClientsAreLeftOut) {
  platform::fake::FakeCallEvidence evidence;
  evidence.clients = {{"com.voro.app", 1, true, true},
                      {"COM.VORO.APP.DEV", 2, true, false},
                      {"us.zoom.xos", 3, false, true},
                      {"com.google.chrome", 4, true, false}};
  EXPECT_EQ(external_processes_using_input(evidence),
            (std::vector<ProcessMicInput>{{"com.google.chrome", 4, true, false}}));
}

TEST(CallProbesTest, AWebKitHelperCountsAsABrowserOnlyWhileSafariRuns) {
  platform::fake::FakeCallEvidence evidence;
  const std::vector<ProcessMicInput> inputs{{"com.apple.WebKit.WebContent", 9, true, false}};
  EXPECT_FALSE(browser_process_holding_mic(evidence, inputs));
  evidence.running_processes = {"Safari"};
  EXPECT_TRUE(browser_process_holding_mic(evidence, inputs));
  EXPECT_FALSE(browser_process_holding_mic(evidence, {}));
}

TEST(CallProbesTest, BrowserTitlesNameTheWebMeeting) {
  const std::pair<const char*, CallPlatform> cases[] = {
      {"Weekly sync - Google Meet", CallPlatform::Meet},
      {"meet.google.com/abc-defg-hij", CallPlatform::Meet},
      {"Standup | Microsoft Teams", CallPlatform::Teams},
      {"teams.microsoft.com", CallPlatform::Teams},
      {"Zoom Meeting", CallPlatform::Zoom},
      {"Inbox", CallPlatform::Other},
      {"", CallPlatform::Other},
  };
  for (const auto& [title, expected] : cases) EXPECT_EQ(platform_for_browser_title(title), expected) << title;
  EXPECT_EQ(platform_for_browser_title(std::string(10'000, 'x') + "\x01\x1b google meet"), CallPlatform::Meet);
}

TEST(CallProbesTest, DictationIsSeenInTheListOrInTheProcessTable) {
  platform::fake::FakeCallEvidence evidence;
  const std::vector<ProcessMicInput> inputs{{"com.example.wisprflow", 5, true, false}};
  EXPECT_TRUE(dictation_app_holding_mic(evidence, inputs, true));
  EXPECT_TRUE(evidence.name_queries.empty());
  EXPECT_FALSE(dictation_app_holding_mic(evidence, inputs, false));
  evidence.running_processes = {"whisper"};
  EXPECT_TRUE(dictation_app_holding_mic(evidence, {}, false));
}

}  // namespace
}  // namespace voro::calls
