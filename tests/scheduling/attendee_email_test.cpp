#include "scheduling/attendee_email.h"

#include <gtest/gtest.h>

namespace voro::scheduling {
namespace {

TEST(AttendeeEmail, KeepsOnlyTheBareLowerCaseAddress) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"  Dana Reyes <Dana.Reyes@Acme.IO>  ", "dana.reyes@acme.io"},
      {"<dana@localhost>", "dana@localhost"},
      {"\"Dana@Acme.io\";", "dana@acme.io"},
      {"dana@localhost", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"Dana Reyes <no address>", std::nullopt},
      {"Dana <dana@acme.io", "dana <dana@acme.io"},  // no closing bracket: the outside rule, as written
      {"'dana@acme.io', ", "dana@acme.io"},
  };
  for (const auto& [entry, expected] : cases) EXPECT_EQ(normalize_attendee_email(entry), expected) << entry;
}

}  // namespace
}  // namespace voro::scheduling
