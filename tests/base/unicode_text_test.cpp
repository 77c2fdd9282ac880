#include "base/unicode_text.h"

#include <gtest/gtest.h>

#include "base/phrase_rule.h"
#include "base/text.h"

namespace voro {
namespace {

using Pieces = std::vector<std::string_view>;

TEST(UnicodeText, SplitsAtUnicodeClasses) {
  EXPECT_EQ(split_at(" a\u00a0\u2003b\n\n", is_white_space), (Pieces{"a", "b"}));
  EXPECT_EQ(split_at("", is_white_space), Pieces{});
  // Invalid bytes are kept inside their piece.
  EXPECT_EQ(split_at("x\xff y", is_white_space), (Pieces{"x\xff", "y"}));
  const auto not_alphanumeric = [](char32_t c) { return !is_alphanumeric(c); };
  EXPECT_EQ(split_at("o'neil-zoë·٣Ⅻ😀x", not_alphanumeric), (Pieces{"o", "neil", "zoë", "٣Ⅻ", "x"}));
}

TEST(UnicodeText, CapitalisesByFullMappings) {
  const std::pair<const char*, const char*> cases[] = {
      {"dANA", "Dana"}, {"élodie", "Élodie"}, {"ßen", "SSen"},
      {"ΣΟΦΙΑ", "Σοφια"}, {"a\xff", "A\xff"}, {"", ""},
  };
  for (const auto& [word, expected] : cases) EXPECT_EQ(capitalized(word), expected) << word;
}

TEST(UnicodeText, ReplacesEveryOccurrenceLeftToRight) {
  EXPECT_EQ(replace_all("a.m. or a.m.", "a.m.", "am"), "am or am");
  EXPECT_EQ(replace_all("aaa", "aa", "b"), "ba");
  EXPECT_EQ(replace_all("abc", "", "x"), "abc");
}

TEST(UnicodeText, PhraseRulesNeedEveryGroupAndNoExclusion) {
  const PhraseRule rule{{{"send", "invite"}, {"call"}}, {"times"}};
  EXPECT_TRUE(rule.matches("invite dana to a call"));
  EXPECT_FALSE(rule.matches("invite dana"));
  EXPECT_FALSE(rule.matches("send times for a call"));
}

}  // namespace
}  // namespace voro
