#include "webapp/asset_request.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "webapp/bundle_files.h"
#include "webapp/content_security_policy.h"
#include "webapp/synthetic_assets.h"
#include "webapp_gen/asset_blob.h"

namespace voro::webapp {
namespace {

constexpr std::string_view kGlobalHash = "'sha256-global'";
constexpr std::string_view kBootHash = "'sha256-boot'";

GeneratedContext context_with(AssetTable assets) {
  GeneratedContext context = *build_context();
  context.assets = std::move(assets);
  return context;
}

testing::SyntheticAssets site_files() {
  testing::SyntheticAssets assets;
  assets.add("/index.html", "<html>boot</html>")
      .add("/about.html", "<html>about</html>")
      .add("/guide/index.html", "<html>guide</html>")
      .add("/app.js", "app()")
      .add("/a b.txt", "spaced")
      .add("/style.css", "body{}")
      .add("/data.json", "{}")
      .add("/art.PNG", "png")
      .add("/blob.bin", "bin")
      .add_stream("/broken.js", "\x01\x02\x03")
      .with_script_hashes({kGlobalHash})
      .with_page_hashes("/index.html", {kBootHash});
  return assets;
}

// A small site; the table points into its files, which therefore live as long as the test.
class ResolveAssetRequest : public ::testing::Test {
 protected:
  testing::SyntheticAssets files_ = site_files();
  GeneratedContext context_ = context_with(files_.table());
};

struct AssetCase {
  std::string path;
  std::string key;
  std::string content_type;
};

TEST_F(ResolveAssetRequest, ServesAssetsAndFallsBackToTheBootDocument) {
  const auto& context = context_;
  const std::vector<AssetCase> cases = {
      {"/app.js", "/app.js", "text/javascript; charset=utf-8"},
      {"/style.css", "/style.css", "text/css; charset=utf-8"},
      {"/data.json", "/data.json", "application/json"},
      {"/art.PNG", "/art.PNG", "image/png"},
      {"/blob.bin", "/blob.bin", "application/octet-stream"},
      {"/", "/index.html", "text/html; charset=utf-8"},
      {"", "/index.html", "text/html; charset=utf-8"},
      {"/index.html/", "/index.html", "text/html; charset=utf-8"},
      {"/about", "/about.html", "text/html; charset=utf-8"},
      {"/about/", "/about.html", "text/html; charset=utf-8"},
      {"/guide", "/guide/index.html", "text/html; charset=utf-8"},
      {"/notch", "/index.html", "text/html; charset=utf-8"},
      {"/meeting", "/index.html", "text/html; charset=utf-8"},
      {"/_app/immutable/chunks/missing.js", "/index.html", "text/html; charset=utf-8"},
      {"/%61pp.js", "/app.js", "text/javascript; charset=utf-8"},
      {"/a%20b.txt", "/a b.txt", "text/plain; charset=utf-8"},
      {"/APP.JS", "/index.html", "text/html; charset=utf-8"},
      {"/broken.js", "/index.html", "text/html; charset=utf-8"},
      {"/../../etc/passwd", "/index.html", "text/html; charset=utf-8"},
      {"/%2e%2e/%2E%2E/etc/passwd", "/index.html", "text/html; charset=utf-8"},
      {"/..%2f..%2fapp.js", "/index.html", "text/html; charset=utf-8"},
      {"/%ff%fe", "/index.html", "text/html; charset=utf-8"},
      {"/%", "/index.html", "text/html; charset=utf-8"},
      {"/%zz", "/index.html", "text/html; charset=utf-8"},
  };
  for (const auto& c : cases) {
    const auto response = resolve_asset_request(context, c.path);
    ASSERT_TRUE(response.ok()) << c.path;
    EXPECT_EQ(response->key, c.key) << c.path;
    EXPECT_EQ(response->content_type, c.content_type) << c.path;
    EXPECT_EQ(response->body, context.assets.decode(c.key)) << c.path;
  }
}

TEST_F(ResolveAssetRequest, PagesCarryThePolicyWithTheirScriptHashes) {
  const auto& context = context_;
  const auto boot = resolve_asset_request(context, "/notch");
  ASSERT_TRUE(boot.ok());
  EXPECT_EQ(boot->content_security_policy,
            std::string(kContentSecurityPolicy) + "; script-src 'self' 'sha256-global' 'sha256-boot'");

  const auto about = resolve_asset_request(context, "/about");
  ASSERT_TRUE(about.ok());
  EXPECT_EQ(about->content_security_policy,
            std::string(kContentSecurityPolicy) + "; script-src 'self' 'sha256-global'");

  const auto script = resolve_asset_request(context, "/app.js");
  ASSERT_TRUE(script.ok());
  EXPECT_EQ(script->content_security_policy, std::nullopt);
}

TEST(ResolveAssetRequestWithoutBootDocument, AMissNamesThePath) {
  testing::SyntheticAssets assets;  // outlives the context below
  assets.add("/app.js", "app()");
  const auto context = context_with(assets.table());
  const auto response = resolve_asset_request(context, "/notch/");
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error().message(), "asset not found: notch");
  EXPECT_EQ(resolve_asset_request(context, "/%ff").error().message(), "asset not found: \xEF\xBF\xBD");
}

TEST(ResolveEmbeddedAssetRequest, EveryWindowRouteBootsWithItsHashes) {
  const auto context = build_context();
  std::string index_html;
  std::vector<std::string> script_hashes;
  for (const auto& file : testing::embedded_bundle_files()) {
    if (file.key == "/index.html") index_html = file.bytes;
    if (file.key.ends_with(".js")) script_hashes.push_back(webapp_gen::csp_hash(file.bytes));
  }
  for (const auto& window : context->windows) {
    const auto response = resolve_asset_request(*context, window.route);
    ASSERT_TRUE(response.ok()) << window.route;
    EXPECT_EQ(response->body, index_html);
    ASSERT_TRUE(response->content_security_policy.has_value());
    const std::string& policy = *response->content_security_policy;
    const std::string script_src = policy.substr(policy.find("script-src"));
    EXPECT_TRUE(script_src.starts_with("script-src 'self' ")) << policy;
    for (const auto& hash : script_hashes) EXPECT_NE(script_src.find(hash), std::string::npos) << hash;
    for (const auto page_hash : context->assets.page_hashes("/index.html")) {
      EXPECT_NE(script_src.find(page_hash), std::string::npos) << page_hash;
    }
  }
}

TEST(PageContentSecurityPolicy, AddsSelfAndHashesToAnExistingScriptSource) {
  const std::string_view hashes[] = {"'sha256-a'", "'sha256-b'", "'sha256-a'"};
  EXPECT_EQ(page_content_security_policy("default-src 'self'; script-src https://x.test", hashes),
            "default-src 'self'; script-src https://x.test 'self' 'sha256-a' 'sha256-b'");
  EXPECT_EQ(page_content_security_policy(" ;script-src  'self'  ;; img-src data: ", {}),
            "script-src 'self'; img-src data:");
  EXPECT_EQ(page_content_security_policy(kContentSecurityPolicy, {}),
            std::string(kContentSecurityPolicy) + "; script-src 'self'");
}

}  // namespace
}  // namespace voro::webapp
