// The permission rows with the program's Linux answers: an X display grants screen capture and key grabs (the
// same probe screen context uses), accessibility is the X session's trust, the sound server lets every program
// record while it answers, and the calendar script cannot run. Without a display the screen rows read false,
// without a sound server the sound rows do; never an error.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "net/runtime.h"
#include "platform/fake/fake_audio_capture.h"
#include "platform/linux/accessibility_trust.h"
#include "platform/linux/desktop_settings.h"
#include "platform/linux/linux_permissions.h"
#include "platform/linux/no_script_runner.h"
#include "platform/linux/x11_screen_capture.h"
#include "services/permissions.h"
#include "support/command_probe.h"
#include "support/desktop_session.h"
#include "support/temp_dir.h"

namespace voro::services {
namespace {

class LinuxPermissionsTest : public ::testing::Test {
 protected:
  LinuxPermissionsTest() {
    register_permission_commands(probe_.commands, PermissionPorts{permissions_, scripts_, audio_, runtime_, {}});
  }

  std::string call(const std::string& command) { return probe_.call(command); }

  platform::linux_adapter::X11AccessibilityTrust trust_;
  platform::fake::FakeAudioCapture audio_;
  platform::linux_adapter::LinuxPermissions permissions_{trust_, audio_, platform::linux_adapter::screen_capture_granted,
                                                        platform::linux_adapter::open_desktop_settings};
  platform::linux_adapter::NoScriptRunner scripts_;
  net::Runtime runtime_;
  testing::CommandProbe probe_;
};

TEST_F(LinuxPermissionsTest, AnXDisplayGrantsEveryRowButTheCalendar) {
  testing::DesktopSession desktop;
  if (!desktop.ready()) GTEST_SKIP() << "no virtual X server";
  EXPECT_EQ(call("get_permission_status"),
            R"({"screen_recording":true,"accessibility":true,"input_monitoring":true,"microphone":true,)"
            R"("system_audio":true,"calendar":false})");
  // Each request finds its grant without a prompt.
  for (const char* request : {"request_screen_recording_access", "request_input_monitoring_access",
                              "request_accessibility_access", "request_microphone_access",
                              "request_system_audio_access"}) {
    EXPECT_EQ(call(request), "true") << request;
  }
}

// The screen rows follow the display and the sound rows the sound server, each on its own.
TEST_F(LinuxPermissionsTest, WithoutADisplayTheScreenRowsAreFalseAndWithoutASoundServerTheSoundRows) {
  const testing::ScopedEnv no_display("DISPLAY", std::nullopt);
  EXPECT_EQ(call("get_permission_status"),
            R"({"screen_recording":false,"accessibility":true,"input_monitoring":false,"microphone":true,)"
            R"("system_audio":true,"calendar":false})");
  EXPECT_EQ(call("request_microphone_access"), "true");
  audio_.set_capture_access(false);
  EXPECT_EQ(call("get_permission_status"),
            R"({"screen_recording":false,"accessibility":true,"input_monitoring":false,"microphone":false,)"
            R"("system_audio":false,"calendar":false})");
}

}  // namespace
}  // namespace voro::services
