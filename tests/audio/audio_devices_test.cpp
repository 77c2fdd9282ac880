#include <gtest/gtest.h>

#include "audio/audio_devices.h"

namespace voro::audio {
namespace {

using platform::OutputDevice;
using platform::OutputDevices;

std::vector<std::string> ids(const std::vector<AudioOutputDevice>& devices) {
  std::vector<std::string> out;
  for (const auto& device : devices) out.push_back(device.id + (device.is_default ? "*" : ""));
  return out;
}

TEST(OutputDeviceList, FiltersOwnDevicesAndSortsDefaultFirstThenByLowerCaseName) {
  const OutputDevices outputs{
      {
          {"zz", "Zebra speakers", 2},
          {"mic-only", "Desk microphone", 0},  // records only: never an output
          {"b", "b", 2},
          {"a", "A", 2},
          {"com.voro.audio-tap.0b0e54f0-7d3a-4a5e-9c43-6a44bde1b0a1", "Something", 2},
          {"tap", "VORO CALL TAP", 2},
          {"agg", "My Aggregate Device 2", 2},
          {"unnamed", std::nullopt, 1},
      },
      "zz"};
  const auto listed = list_output_devices(outputs);
  EXPECT_EQ(ids(listed), (std::vector<std::string>{"zz*", "a", "unnamed", "b"}));
  EXPECT_EQ(listed[2].name, "Audio device");

  // No default: nothing is marked, the order is by name alone.
  EXPECT_EQ(ids(list_output_devices(OutputDevices{{{"b", "b", 2}, {"a", "A", 2}}, std::nullopt})),
            (std::vector<std::string>{"a", "b"}));
  // Only the program's own devices: an empty list.
  EXPECT_TRUE(list_output_devices(OutputDevices{{{"tap", "Voro call tap", 2}}, "tap"}).empty());
}

TEST(ResolveOutputUid, PrefersAnExistingOutputElseTheDefault) {
  const OutputDevices outputs{{{"speakers", "Speakers", 2}, {"mic", "Mic", 0}, {"hdmi", "HDMI", 2}}, "speakers"};
  struct Row {
    std::optional<std::string> preferred;
    std::string expected;
  };
  const std::vector<Row> rows{
      {std::nullopt, "speakers"},  {std::string("   "), "speakers"}, {std::string(" hdmi "), "hdmi"},
      {std::string("gone"), "speakers"}, {std::string("mic"), "speakers"},  // an input-only device never matches
  };
  for (const auto& row : rows) {
    auto resolved = resolve_output_uid(outputs, row.preferred);
    ASSERT_TRUE(resolved.ok()) << row.preferred.value_or("<none>");
    EXPECT_EQ(*resolved, row.expected) << row.preferred.value_or("<none>");
  }
  EXPECT_FALSE(device_exists_with_uid(outputs, "mic"));
  EXPECT_FALSE(device_exists_with_uid(outputs, " hdmi"));

  const OutputDevices no_default{{{"hdmi", "HDMI", 2}}, std::nullopt};
  EXPECT_EQ(resolve_output_uid(no_default, std::nullopt).error(), "no default output device");
  EXPECT_EQ(resolve_output_uid(no_default, std::string("gone")).error(), "no default output device");
  EXPECT_EQ(*resolve_output_uid(no_default, std::string("hdmi")), "hdmi");
}

}  // namespace
}  // namespace voro::audio
