#include <gtest/gtest.h>

#include <algorithm>

#include "base/base64.h"
#include "base/random.h"
#include "base/uuid.h"

namespace voro {
namespace {

TEST(Base64UrlEncode, WritesTheUrlAlphabetWithoutPaddingAndReadsBack) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"foob", "Zm9vYg"}, {"\xfb\xff", "-_8"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(base64url_encode(bytes), text);
    EXPECT_EQ(base64url_decode(text, Base64Padding::None), bytes);
  }
}

TEST(Base64Encode, WritesTheStandardAlphabetPaddedAndReadsBack) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xfb\xff", "+/8="},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(base64_encode(bytes), text);
    EXPECT_EQ(base64_decode(text), bytes);
  }
}

TEST(Base64UrlDecode, StrictAboutPaddingAlphabetAndLeftoverBits) {
  struct Case {
    std::string_view text;
    Base64Padding padding;
    std::optional<std::string> decoded;
  };
  const Case cases[] = {
      {"", Base64Padding::None, ""},
      {"YQ", Base64Padding::None, "a"},
      {"YWI", Base64Padding::None, "ab"},
      {"YWJj", Base64Padding::None, "abc"},
      {"-_8", Base64Padding::None, "\xfb\xff"},
      {"YQ==", Base64Padding::None, std::nullopt},  // padding where none is allowed
      {"YQ==", Base64Padding::Canonical, "a"},
      {"YWI=", Base64Padding::Canonical, "ab"},
      {"YQ", Base64Padding::Canonical, std::nullopt},      // padding missing
      {"YQ=", Base64Padding::Canonical, std::nullopt},     // too little padding
      {"YWJj====", Base64Padding::Canonical, std::nullopt},  // padding where none is needed
      {"Y", Base64Padding::None, std::nullopt},            // a lone symbol holds no byte
      {"YR", Base64Padding::None, std::nullopt},           // leftover bits not zero
      {"+/8", Base64Padding::None, std::nullopt},          // the standard alphabet is not URL-safe
      {"YW Jj", Base64Padding::None, std::nullopt},
      {"====", Base64Padding::Canonical, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64url_decode(c.text, c.padding), c.decoded) << c.text;
  }
}

TEST(Base64Decode, ReadsTheStandardAlphabetWithItsPaddingOnly) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"", ""},
      {"+/8=", "\xfb\xff"},
      {"YWJj", "abc"},
      {"YQ==", "a"},
      {"YQ", std::nullopt},    // padding missing
      {"YR==", std::nullopt},  // leftover bits not zero
      {"-_8=", std::nullopt},  // the URL-safe alphabet is not the standard one
      {"YW Jj", std::nullopt},
  };
  for (const auto& [text, decoded] : cases) EXPECT_EQ(base64_decode(text), decoded) << text;
}

TEST(ParseUuid, AcceptsTheUsualFormsAndNothingElse) {
  const Uuid expected = {0x6f, 0x96, 0x19, 0xff, 0x8b, 0x86, 0x40, 0x11, 0xb4, 0x2d, 0x00, 0xc0, 0x4f, 0xc9, 0x64, 0xff};
  for (const std::string_view text : {"6f9619ff-8b86-4011-b42d-00c04fc964ff", "6F9619FF-8B86-4011-B42D-00C04FC964FF",
                                      "6f9619ff8b864011b42d00c04fc964ff", "{6f9619ff-8b86-4011-b42d-00c04fc964ff}",
                                      "urn:uuid:6f9619ff-8b86-4011-b42d-00c04fc964ff"}) {
    EXPECT_EQ(parse_uuid(text), expected) << text;
  }
  for (const std::string_view text : {"", "team-1", "6f9619ff-8b86-4011-b42d-00c04fc964f",
                                      "6f9619ff-8b86-4011-b42d-00c04fc964fg", "6f9619ff8b86-4011-b42d-00c04fc964ff-",
                                      " 6f9619ff-8b86-4011-b42d-00c04fc964ff"}) {
    EXPECT_EQ(parse_uuid(text), std::nullopt) << text;
  }
}

TEST(RandomBytes, FillsEveryByteAskedForEvenBeyondOneReadOfTheGenerator) {
  EXPECT_TRUE(random_bytes(0).empty());
  // The kernel hands out at most 32 MiB per read; the rest must be read again, not left as zeros.
  const auto bytes = random_bytes(std::size_t{40} << 20);
  ASSERT_EQ(bytes.size(), std::size_t{40} << 20);
  EXPECT_FALSE(std::all_of(bytes.end() - 64, bytes.end(), [](unsigned char b) { return b == 0; }));
}

TEST(NewUuidV4, IsAVersionFourUuidAndNeverRepeats) {
  const auto first = new_uuid_v4();
  ASSERT_TRUE(parse_uuid(first).has_value()) << first;
  EXPECT_EQ(first[14], '4');
  EXPECT_NE(std::string("89ab").find(first[19]), std::string::npos) << first;
  EXPECT_NE(first, new_uuid_v4());
}

}  // namespace
}  // namespace voro
