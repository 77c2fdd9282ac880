#include "webapp/generated_context.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "webapp/content_security_policy.h"

namespace voro::webapp {
namespace {

TEST(GeneratedContext, Identity) {
  const auto context = build_context();
  EXPECT_EQ(context->package.product_name, "Voro");
  EXPECT_EQ(context->package.identifier, "com.voro.app");
  EXPECT_EQ(context->package.package_name, "voro-desktop");
  EXPECT_EQ(context->package.version.to_string(), "0.1.59");
  EXPECT_EQ(context->package.version, (Version{0, 1, 59}));
}

TEST(ParseVersion, AcceptsOnlyMajorMinorPatch) {
  EXPECT_EQ(parse_version("10.0.3"), (Version{10, 0, 3}));
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1..3", "1.2.x", "-1.2.3", "1.2.3-beta", " 1.2.3",
                          "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_version(bad).has_value()) << bad;
  }
}

TEST(GeneratedContext, WindowsInCreationOrder) {
  const auto context = build_context();
  std::vector<std::string_view> labels;
  for (const auto& window : context->windows) labels.push_back(window.label);
  EXPECT_EQ(labels, (std::vector<std::string_view>{"notch", "onboarding", "meeting"}));
  for (const auto& window : context->windows) {
    // The meeting window is built on its first open, the others with the application.
    EXPECT_EQ(window.create, window.label != "meeting") << window.label;
    EXPECT_FALSE(window.visible) << window.label;
    EXPECT_EQ(window.route.substr(1), window.label);
    EXPECT_TRUE(window.route.starts_with('/'));
  }
  EXPECT_EQ(find_window_declaration("chat"), nullptr);
  EXPECT_EQ(find_window_declaration("meeting"), &context->windows[2]);
}

TEST(GeneratedContext, NotchIsAFramelessPillAboveEverything) {
  const auto& notch = *find_window_declaration("notch");
  EXPECT_EQ(notch.title, "");
  EXPECT_EQ(notch.inner_size, (LogicalSize{200, 34}));
  EXPECT_FALSE(notch.decorations);
  EXPECT_FALSE(notch.shadow);
  EXPECT_TRUE(notch.transparent);
  EXPECT_TRUE(notch.always_on_top);
  EXPECT_TRUE(notch.skip_taskbar);
  EXPECT_TRUE(notch.accept_first_mouse);
  EXPECT_FALSE(notch.resizable);
  EXPECT_FALSE(notch.center);
}

TEST(GeneratedContext, OnboardingAndMeetingWindows) {
  const auto& onboarding = *find_window_declaration("onboarding");
  EXPECT_EQ(onboarding.title, "Voro Setup");
  EXPECT_EQ(onboarding.inner_size, (LogicalSize{900, 560}));
  EXPECT_FALSE(onboarding.resizable);
  EXPECT_TRUE(onboarding.center);
  EXPECT_TRUE(onboarding.transparent);
  EXPECT_FALSE(onboarding.decorations);
  EXPECT_TRUE(onboarding.shadow);
  EXPECT_FALSE(onboarding.always_on_top);

  const auto& meeting = *find_window_declaration("meeting");
  EXPECT_EQ(meeting.title, "Voro Meeting");
  EXPECT_EQ(meeting.inner_size, (LogicalSize{440, 760}));
  EXPECT_EQ(meeting.min_size, (LogicalSize{360, 520}));
  EXPECT_TRUE(meeting.resizable);
  EXPECT_TRUE(meeting.center);
  EXPECT_TRUE(meeting.decorations);
  EXPECT_FALSE(meeting.transparent);
  EXPECT_FALSE(meeting.skip_taskbar);
}

TEST(GeneratedContext, ContentSecurityPolicy) {
  const auto context = build_context();
  EXPECT_EQ(context->content_security_policy.size(), 205u);
  EXPECT_EQ(context->content_security_policy,
            "default-src 'self'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' asset: https://asset.localhost data: https://giphy.com https://*.giphy.com; "
            "font-src 'self' data:; connect-src ipc: http://ipc.localhost");
  EXPECT_EQ(context->content_security_policy.find("script-src"), std::string_view::npos);
}

TEST(GeneratedContext, UpdaterAndIcon) {
  const auto context = build_context();
  ASSERT_EQ(context->updater.endpoints.size(), 1u);
  EXPECT_TRUE(context->updater.endpoints[0].starts_with("https://"));
  EXPECT_TRUE(context->updater.endpoints[0].ends_with("/updates/latest.json"));
  EXPECT_TRUE(context->updater.pubkey.empty() || context->updater.pubkey.size() == 152u);

  EXPECT_EQ(context->default_icon.width, 32u);
  EXPECT_EQ(context->default_icon.height, 32u);
  ASSERT_EQ(context->default_icon.rgba.size(), 4096u);
  // Opaque throughout, in the two colours of the mark.
  for (std::size_t i = 3; i < 4096; i += 4) ASSERT_EQ(context->default_icon.rgba[i], 0xff) << i;
}

}  // namespace
}  // namespace voro::webapp
