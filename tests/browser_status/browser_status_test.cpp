#include "browser_status/browser_status.h"

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace voro::services {
namespace {

using testing::ScopedEnv;

TEST(BrowserStatus, SignedInPageMatchesItsGoldenBytes) {
  const ScopedEnv origin("VORO_PUBLIC_WEB_ORIGIN", std::nullopt);
  const auto golden = read_file(voro::testing::test_path(VORO_BROWSER_STATUS_FIXTURES) / "signed_in_page.html");
  ASSERT_TRUE(golden);
  EXPECT_EQ(status_page_html("Voro — Signed in", "Signed in.", "Return to notch — you can close this tab."),
            *golden);
}

TEST(BrowserStatus, EscapesTheFiveSpecialCharactersOnly) {
  EXPECT_EQ(escape_html("a & b < c > \"d\" 'e' — é"), "a &amp; b &lt; c &gt; &quot;d&quot; &#39;e&#39; — é");
  EXPECT_EQ(escape_html("&amp;"), "&amp;amp;");
  EXPECT_EQ(escape_html(""), "");
}

TEST(BrowserStatus, PlacesEscapedTextsAndKeepsNoindex) {
  const ScopedEnv origin("VORO_PUBLIC_WEB_ORIGIN", std::nullopt);
  const std::string page = status_page_html("<script>", "Tom & <Jerry>", "say \"hi\" it's");
  EXPECT_NE(page.find("<title>&lt;script&gt;</title>"), std::string::npos);
  EXPECT_NE(page.find("<h1>Tom &amp; &lt;Jerry&gt;</h1>"), std::string::npos);
  EXPECT_NE(page.find("<p>say &quot;hi&quot; it&#39;s</p>"), std::string::npos);
  EXPECT_NE(page.find(R"(<meta name="robots" content="noindex">)"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
}

TEST(BrowserStatus, OriginComesFromTheEnvironmentWithoutTrailingSlashes) {
  struct Case {
    std::optional<std::string> env;
    std::string origin;
  };
  const Case cases[] = {
      {std::nullopt, "https://voro.so"},
      {"", "https://voro.so"},
      {"http://127.0.0.1:5173///", "http://127.0.0.1:5173"},
      {" https://staging.voro.so/", " https://staging.voro.so"},
      {"///", ""},
  };
  for (const auto& c : cases) {
    const ScopedEnv origin("VORO_PUBLIC_WEB_ORIGIN", c.env);
    EXPECT_EQ(public_web_origin(), c.origin) << c.env.value_or("(unset)");
    const std::string page = status_page_html("t", "h", "m");
    EXPECT_NE(page.find("href=\"" + c.origin + "/favicon.svg\""), std::string::npos);
    EXPECT_NE(page.find("href=\"" + c.origin + "/\" aria-label=\"Voro home\""), std::string::npos);
  }
}

}  // namespace
}  // namespace voro::services
