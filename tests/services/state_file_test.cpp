#include "services/state_file.h"

#include <gtest/gtest.h>

namespace voro::services {
namespace {

TEST(StateFile, IndentsCompactJsonTwoSpacesPerLevel) {
  EXPECT_EQ(indent_json(R"({"a":{"b":[1,{}],"c":[]},"d":"x,{y}:[\"z\"]\\"})"),
            "{\n"
            "  \"a\": {\n"
            "    \"b\": [\n"
            "      1,\n"
            "      {}\n"
            "    ],\n"
            "    \"c\": []\n"
            "  },\n"
            "  \"d\": \"x,{y}:[\\\"z\\\"]\\\\\"\n"
            "}");
  EXPECT_EQ(indent_json("{}"), "{}");
}

}  // namespace
}  // namespace voro::services
