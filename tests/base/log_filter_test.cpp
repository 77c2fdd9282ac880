#include "base/log_filter.h"

#include <gtest/gtest.h>

namespace voro::log {
namespace {

TEST(LogFilter, DefaultLetsTheAppDebugAndOthersInfo) {
  const auto filter = choose_filter(std::nullopt);
  EXPECT_TRUE(filter.enabled(Level::Debug, "voro_desktop_lib::core"));
  EXPECT_TRUE(filter.enabled(Level::Debug, "voro_desktop_lib"));
  EXPECT_FALSE(filter.enabled(Level::Trace, "voro_desktop_lib::core"));
  EXPECT_FALSE(filter.enabled(Level::Debug, "voro_desktop_libx"));
  EXPECT_TRUE(filter.enabled(Level::Info, "other"));
  EXPECT_FALSE(filter.enabled(Level::Error, "beast"));
  EXPECT_FALSE(filter.enabled(Level::Error, "beast_websocket"));
}

TEST(LogFilter, ChoosesTheVariableOnlyWhenValidAndNotNamingTheWebSocketLibrary) {
  struct Case {
    std::optional<std::string> variable;
    bool uses_variable;
  };
  const Case cases[] = {
      {"warn,voro_desktop_lib::calls=trace", true},
      {"  error , voro_desktop_lib = INFO ,", true},
      {"beast=debug", false},
      {"info,BEAST=trace", false},
      {"voro_desktop_lib=loud", false},
      {"=info", false},
      {"voro desktop=info", false},
      {std::nullopt, false},
      {"", false},
      {" , ,", false},
  };
  for (const auto& c : cases) {
    const auto chosen = choose_filter(c.variable);
    const auto expected = c.uses_variable ? *parse_directives(*c.variable) : *parse_directives(kDefaultFilter);
    ASSERT_EQ(chosen.directives().size(), expected.size() + 2) << c.variable.value_or("<unset>");
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(chosen.directives()[i].target, expected[i].target);
      EXPECT_EQ(chosen.directives()[i].level, expected[i].level);
    }
    EXPECT_EQ(chosen.directives().back().level, std::nullopt);
  }
}

TEST(LogFilter, MostSpecificTargetWins) {
  const auto filter = choose_filter(std::string("warn,voro_desktop_lib=info,voro_desktop_lib::calls=trace,noisy=off"));
  EXPECT_TRUE(filter.enabled(Level::Trace, "voro_desktop_lib::calls::detector"));
  EXPECT_FALSE(filter.enabled(Level::Debug, "voro_desktop_lib::audio"));
  EXPECT_TRUE(filter.enabled(Level::Warn, "elsewhere"));
  EXPECT_FALSE(filter.enabled(Level::Error, "noisy::inner"));
  // Without a bare level, targets nobody named stay silent.
  EXPECT_FALSE(choose_filter(std::string("voro_desktop_lib=info")).enabled(Level::Error, "elsewhere"));
}

}  // namespace
}  // namespace voro::log
