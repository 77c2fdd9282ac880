#include "platform/linux/linux_call_evidence.h"

#include <gtest/gtest.h>

#include "platform/linux/app_identity.h"

namespace voro::platform::linux_adapter {
namespace {

TEST(AppIdentityTest, KnownProgramsGetTheirCanonicalIdentityOthersTheirOwnName) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"chrome", "Google Chrome", "com.google.chrome"},
      {"firefox-esr", "Firefox", "org.mozilla.firefox"},
      {"zoom", "ZOOM VoiceEngine", "us.zoom.xos"},
      {"teams-for-linux", "", "com.microsoft.teams2"},
      {"", "ZOOM VoiceEngine", "us.zoom.xos"},
      {"signal-desktop", "Signal", "signal"},
      {"skypeforlinux", "Skype", "skype"},
      {"zoomer", "zoomer", "zoomer"},
      {"Slack", "Slack", "slack"},
      {"", "Discord", "discord"},
      {"", "", ""},
  };
  for (const auto& [binary, name, expected] : cases) EXPECT_EQ(app_identity(binary, name), expected) << binary;
}

TEST(AppIdentityTest, ProgramsAreTheSameOnlyByTheirWholeNames) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"chrome", "Google Chrome", true},          // the binary of the listed browser
      {"Google-chrome", "Google Chrome", true},   // its window class
      {"msedge", "Microsoft Edge", true},
      {"brave", "Brave Browser", true},
      {"CPTHOST", "CptHost", true},
      {"Teams Meeting Audio", "Teams Meeting Audio", true},
      {"chromium", "Google Chrome", false},
      {"March", "Arc", false},
      {"--launch-immediately", "Dia", false},
      {"arc-helper", "Arc", false},
      {"zoom", "Zoom", true},
      {"zoom.real", "zoom", true},
  };
  for (const auto& [process, listed, same] : cases) {
    EXPECT_EQ(program_key(process) == program_key(listed), same) << process << " / " << listed;
  }
}

TEST(AudioClientsTest, OneEntryPerProgramWithTheOwnProcessesNamedAsTheApplication) {
  SoundServerSnapshot snapshot;
  snapshot.recordings = {{100, "chrome", "Google Chrome", true},
                         {100, "chrome", "Google Chrome", false},
                         {7, "WebKitWebProcess", "", true},
                         {std::nullopt, "", "Mystery", false}};
  snapshot.playbacks = {{100, "chrome", "Google Chrome", false}, {300, "spotify", "Spotify", true}};
  const auto clients = audio_clients(snapshot, [](std::int32_t pid) { return pid == 7; });
  EXPECT_EQ(clients, (std::vector<ProcessMicInput>{{"com.google.chrome", 100, true, false},
                                                  {"com.voro.app", 7, true, false},
                                                  {"mystery", 0, false, false},
                                                  {"spotify", 300, false, true}}));
}

// The own processes are told by their parent chains once per snapshot: asked twice for the same streams, the
// clients are the ones worked out before.
TEST(AudioClientsTest, TheOwnProcessesAreToldAgainOnlyWhenTheSnapshotChanged) {
  int asked = 0;
  AudioClientsOfSnapshot clients([&asked](std::int32_t pid) {
    ++asked;
    return pid == 7;
  });
  SoundServerSnapshot snapshot;
  snapshot.recordings = {{7, "WebKitWebProcess", "", true}, {100, "chrome", "Google Chrome", true}};
  const std::vector<ProcessMicInput> expected{{"com.voro.app", 7, true, false}, {"com.google.chrome", 100, true, false}};
  EXPECT_EQ(clients.of(snapshot), expected);
  EXPECT_EQ(clients.of(snapshot), expected);
  EXPECT_EQ(asked, 2);

  snapshot.recordings[1].active = false;
  EXPECT_EQ(clients.of(snapshot).at(1), (ProcessMicInput{"com.google.chrome", 100, false, false}));
  EXPECT_EQ(asked, 4);
}

}  // namespace
}  // namespace voro::platform::linux_adapter
