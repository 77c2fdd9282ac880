#include "context/screen_ocr.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "context/capture_host.h"
#include "platform/fake/fake_screen_capture.h"
#include "platform/fake/fake_window_list.h"
#include "platform/fake/recording_event_emitter.h"
#include "support/contract_case.h"
#include "support/temp_dir.h"

namespace voro::context {
namespace {

using platform::fake::solid_image;

TEST(BlackFrameTest, MeanLuminanceBelowEightIsBlack) {
  struct Case {
    const char* name;
    platform::RgbImage image;
    bool black;
  };
  platform::RgbImage half = solid_image(64, 64, 0, 0, 0);
  for (std::size_t i = 0; i < half.pixels.size() / 2; ++i) half.pixels[i] = 16;  // top half grey 16: mean 8
  const Case cases[] = {
      {"all black", solid_image(1280, 800, 0, 0, 0), true},
      {"grey 7", solid_image(100, 100, 7, 7, 7), true},
      {"a mean of exactly 8", solid_image(100, 100, 8, 8, 8), false},
      {"half grey 16, half black", half, false},
      {"dark blue is dark", solid_image(10, 10, 0, 0, 60), true},
      {"pure red is not", solid_image(10, 10, 255, 0, 0), false},
      {"no pixels", platform::RgbImage{}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(image_is_mostly_black(c.image), c.black) << c.name;
}

class ScreenOcrTest : public ::testing::Test {
 protected:
  ScreenOcrTest() {
    ::chmod(runtime_dir.path().c_str(), 0700);
    windows->show({"com.example.mail", "Mail", "Inbox"});
  }

  // An OCR helper that records the mode of the image it is given and its name, then prints `text`.
  std::string helper_printing(const std::string& text, int status = 0) {
    const auto path = scripts.path() / ("helper-" + std::to_string(++helpers));
    std::ofstream(path) << "#!/bin/sh\nstat -c '%a %n' \"$1\" >> " << log_path() << "\nprintf '%s' '" << text
                        << "'\necho 'helper complaint' >&2\nexit " << status << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
  }
  std::filesystem::path log_path() const { return scripts.path() / "seen.log"; }
  std::vector<std::string> seen() const {
    std::vector<std::string> lines;
    std::ifstream in(log_path());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool images_left() const { return !std::filesystem::is_empty(runtime_dir.path()); }

  ScreenOcrExtractor extractor(std::string helper) {
    return ScreenOcrExtractor(windows, screen, std::move(helper), diagnostics);
  }

  voro::testing::TempDir runtime_dir;
  voro::testing::ScopedEnv runtime_env{"XDG_RUNTIME_DIR", runtime_dir.path().string()};
  voro::testing::TempDir scripts;
  int helpers = 0;
  std::shared_ptr<platform::fake::FakeWindowList> windows = std::make_shared<platform::fake::FakeWindowList>();
  std::shared_ptr<platform::fake::FakeScreenCapture> screen = std::make_shared<platform::fake::FakeScreenCapture>();
  std::shared_ptr<EngineDiagnostics> diagnostics = std::make_shared<EngineDiagnostics>();
};

TEST_F(ScreenOcrTest, TextOfTwentyBytesOrMoreIsLabelledWithTheWindow) {
  const std::string twenty = "Renewal due in March";  // 20 bytes
  EXPECT_EQ(extractor(helper_printing("  " + twenty + "\n")).extract("com.example.mail", "Mail", "Inbox"),
            "Mail — Inbox:\n" + twenty);
  EXPECT_EQ(extractor(helper_printing(twenty.substr(1))).extract("com.example.mail", "Mail", "Inbox"), std::nullopt);
  EXPECT_EQ(extractor(helper_printing(twenty, 1)).extract("com.example.mail", "Mail", "Inbox"), std::nullopt);

  // Every image was private to us and is gone, whether the helper succeeded or not.
  const auto lines = seen();
  ASSERT_EQ(lines.size(), 3U);
  for (const auto& line : lines) EXPECT_EQ(line.substr(0, 4), "600 ") << line;
  EXPECT_FALSE(images_left());
  EXPECT_FALSE(diagnostics->degraded());
}

TEST_F(ScreenOcrTest, OnlyTheWindowTheCaptureWasDecidedForIsRead) {
  const std::string helper = helper_printing("Password: correct horse battery staple");
  struct Case {
    const char* name;
    std::optional<platform::FrontmostWindow> front;
  };
  const Case cases[] = {
      {"nothing in front", std::nullopt},
      {"no window on screen", platform::FrontmostWindow{std::nullopt, "com.example.mail", "Mail", "Inbox"}},
      {"another application raised meanwhile", platform::FrontmostWindow{7, "com.example.vault", "Vault", "Inbox"}},
      {"another window of the application", platform::FrontmostWindow{7, "com.example.mail", "Mail", "Drafts"}},
  };
  for (const Case& c : cases) {
    windows->set_frontmost(c.front);
    EXPECT_EQ(extractor(helper).extract("com.example.mail", "Mail", "Inbox"), std::nullopt) << c.name;
  }
  EXPECT_EQ(screen->grabs(), 0);
  EXPECT_TRUE(seen().empty());
}

TEST_F(ScreenOcrTest, FailedAndBlackCapturesMarkTheEngineDegradedWithoutRunningTheHelper) {
  const std::string helper = helper_printing("never read by anyone at all");
  screen->fail_grabs("BadMatch (invalid parameter attributes) (request 73)");
  EXPECT_EQ(extractor(helper).extract("com.example.mail", "Mail", "Inbox"), std::nullopt);
  EXPECT_TRUE(diagnostics->degraded());

  diagnostics = std::make_shared<EngineDiagnostics>();
  screen->show(solid_image(1280, 800, 0, 0, 0));
  EXPECT_EQ(extractor(helper).extract("com.example.mail", "Mail", "Inbox"), std::nullopt);
  EXPECT_TRUE(diagnostics->degraded());

  // A missing helper gives no text and marks nothing.
  diagnostics = std::make_shared<EngineDiagnostics>();
  screen->show(solid_image(1280, 800, 200, 200, 200));
  EXPECT_EQ(extractor("").extract("com.example.mail", "Mail", "Inbox"), std::nullopt);
  EXPECT_EQ(extractor((scripts.path() / "missing").string()).extract("com.example.mail", "Mail", "Inbox"),
            std::nullopt);
  EXPECT_FALSE(diagnostics->degraded());
  EXPECT_TRUE(seen().empty());
  EXPECT_FALSE(images_left());
}

// Without a private $XDG_RUNTIME_DIR (none, or one others may read) each image goes into a folder of its own under
// the temporary directory, private to us, which goes with the image: nothing is left there, whether the helper
// read the image or failed.
TEST_F(ScreenOcrTest, WithoutAPrivateRuntimeFolderEachImageGetsAFolderOfItsOwnThatGoesWithIt) {
  voro::testing::TempDir temp;
  voro::testing::TempDir shared_runtime;
  ::chmod(shared_runtime.path().c_str(), 0755);
  voro::testing::ScopedEnv temp_env{"TMPDIR", temp.path().string()};
  const std::vector<std::optional<std::string>> runtimes{std::nullopt, shared_runtime.path().string()};
  for (const auto& runtime : runtimes) {
    voro::testing::ScopedEnv runtime_env_now{"XDG_RUNTIME_DIR", runtime};
    const auto read = [&](const std::string& helper) {
      return extractor(helper).extract("com.example.mail", "Mail", "Inbox");
    };
    EXPECT_TRUE(read(helper_printing("Quarterly pipeline review notes")));
    EXPECT_FALSE(read(helper_printing("helper failed", 1)));
    EXPECT_TRUE(std::filesystem::is_empty(temp.path())) << runtime.value_or("unset");
    EXPECT_TRUE(std::filesystem::is_empty(shared_runtime.path())) << runtime.value_or("unset");
  }
  const auto lines = seen();
  ASSERT_EQ(lines.size(), 4U);
  std::set<std::string> folders;
  for (const auto& line : lines) {
    const std::filesystem::path image = line.substr(4);
    EXPECT_EQ(line.substr(0, 4), "600 ") << line;
    EXPECT_EQ(image.parent_path().parent_path(), temp.path()) << line;
    EXPECT_EQ(image.parent_path().filename().string().substr(0, 9), "voro-ocr-") << line;
    folders.insert(image.parent_path().string());
  }
  EXPECT_EQ(folders.size(), 4U);
}

TEST_F(ScreenOcrTest, TwoCapturesAtOnceWriteTwoImages) {
  auto ocr = extractor(helper_printing("Quarterly pipeline review notes"));
  auto first = std::async(std::launch::async, [&] { return ocr.extract("com.example.mail", "Mail", "Inbox"); });
  auto second = std::async(std::launch::async, [&] { return ocr.extract("com.example.mail", "Mail", "Inbox"); });
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());
  const auto lines = seen();
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_NE(lines[0], lines[1]);
  EXPECT_FALSE(images_left());
}

// The probe grabs the primary output's top-left 2 x 2 pixels; only a grab that fails says the display cannot be
// read, whatever the corner shows.
TEST(ScreenProbeTest, GrabsTheTopLeftCornerAndJudgesOnlyAFailedGrab) {
  const auto corner = [](platform::RgbImage image, std::uint8_t level) {
    for (std::size_t row = 0; row < 2; ++row) {
      std::fill_n(image.pixels.begin() + static_cast<std::ptrdiff_t>(row * image.stride()), 6, level);
    }
    return image;
  };
  struct Case {
    const char* name;
    platform::RgbImage screen;
    bool fails_grabs;
    bool works;
  };
  const Case cases[] = {
      {"a plain white screen", solid_image(1280, 800, 255, 255, 255), false, true},
      {"a dark screen with a light corner", corner(solid_image(1280, 800, 0, 0, 0), 230), false, true},
      {"a black corner, as under a black top bar", corner(solid_image(1280, 800, 255, 255, 255), 0), false, true},
      {"a black screen", solid_image(1280, 800, 0, 0, 0), false, true},
      {"a capture that fails", solid_image(1280, 800, 255, 255, 255), true, false},
  };
  for (const Case& c : cases) {
    platform::fake::FakeScreenCapture screen;
    screen.show(c.screen);
    if (c.fails_grabs) screen.fail_grabs("BadMatch (request 73)");
    EngineDiagnostics diagnostics;
    EXPECT_EQ(probe_screen_capture(screen, &diagnostics), c.works) << c.name;
    EXPECT_EQ(diagnostics.degraded(), !c.works) << c.name;
    EXPECT_EQ(screen.last_grab(), (platform::ScreenRect{0, 0, 2, 2})) << c.name;
  }
}

TEST_F(ScreenOcrTest, TheHostReportsAFailingProbeOncePerStart) {
  voro::testing::TempDir data;
  voro::testing::ScopedEnv data_home("XDG_DATA_HOME", data.path().string());
  ipc::App app;
  auto events = std::make_shared<platform::fake::RecordingEventEmitter>();
  app.events = events;
  screen->fail_grabs("BadMatch (request 73)");
  const auto host = install_capture_host(app, {.windows = windows, .screen = screen, .ocr_helper = "", .assistant_state = {}});
  ASSERT_TRUE(configure(*host));
  ASSERT_TRUE(configure(*host));
  const auto engine = app.states.get<ContextHandle>()->engine;
  EXPECT_TRUE(engine->debug_status().degraded);
  const auto fixture = voro::testing::contract_case("events/context-degraded.json", "degraded");
  const std::vector<platform::fake::SentEvent> degraded(
      2, {std::nullopt, "voro://context-degraded", fixture.at("payload").dump()});
  EXPECT_EQ(events->sent(), degraded);
  EXPECT_EQ(frontmost_foreground_app(app), (platform::ForegroundApp{"com.example.mail", "Mail", "Inbox"}));

  // Capture that is not permitted: nothing starts, nothing is reported.
  screen->set_available(false);
  ASSERT_TRUE(start_capture_if_permitted(*host));
  EXPECT_EQ(events->sent().size(), 2U);
}

}  // namespace
}  // namespace voro::context
