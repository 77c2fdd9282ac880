#include "webapp/asset_request.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "base/log.h"
#include "base/text.h"
#include "webapp/content_security_policy.h"

namespace voro::webapp {
namespace {

constexpr std::string_view kAssetRequestLogTarget = "voro_desktop_lib::assets";
constexpr std::string_view kBootDocument = "/index.html";

// Text types name their charset: a script without one would be read in the page's encoding, or guessed.
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kContentTypes{{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".txt", "text/plain; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".ico", "image/x-icon"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".wasm", "application/wasm"},
}};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string AssetNotFound::message() const { return fmt::format("asset not found: {}", path); }

std::string_view content_type_for(std::string_view key) {
  const std::string lowered = ascii_lower(key);
  for (const auto& [extension, type] : kContentTypes) {
    if (ends_with(lowered, extension)) return type;
  }
  return "application/octet-stream";
}

Result<AssetResponse, AssetNotFound> resolve_asset_request(const GeneratedContext& context, std::string_view path) {
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = to_valid_utf8(percent_decode(path));
  if (decoded.empty()) {
    decoded = "index.html";
  } else if (decoded.front() == '/') {
    decoded.erase(0, 1);
  }

  const std::array<std::string, 4> candidates{"/" + decoded, "/" + decoded + ".html", "/" + decoded + "/index.html",
                                              std::string(kBootDocument)};
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const std::string& key = candidates[i];
    if (i > 0)
      log::debug(kAssetRequestLogTarget, "asset not found, trying a fallback", {{"path", decoded}, {"fallback", key}});
    auto body = context.assets.decode(key);
    if (!body) continue;
    AssetResponse response{key, std::move(*body), content_type_for(key), std::nullopt};
    if (ends_with(key, ".html")) {
      response.content_security_policy =
          page_content_security_policy(context.content_security_policy, context.assets.page_hashes(key));
    }
    return response;
  }
  return err(AssetNotFound{decoded});
}

}  // namespace voro::webapp
