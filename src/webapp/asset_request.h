#pragma once
// How the shell answers a window's request for a path of the application's origin: the embedded asset, or the
// boot document for every route and unknown path (the web interface routes on the client side), with the
// content type of the file served and, for a page, the security policy carrying its script hashes.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "webapp/generated_context.h"

namespace voro::webapp {

struct AssetResponse {
  std::string key;  // the asset served, after the fallbacks
  std::string body;
  std::string_view content_type;
  std::optional<std::string> content_security_policy;  // for HTML pages only
};

struct AssetNotFound {
  std::string path;
  std::string message() const;  // "asset not found: <path>"
};

// `path` is the URL's path, without query or fragment. It is looked up as it is percent-decoded (an invalid UTF-8
// sequence becomes U+FFFD), without a trailing "/": as a key, then with ".html", then with "/index.html", then the
// boot document "/index.html". Lookups never leave the table, so "..", encoded or not, just misses.
Result<AssetResponse, AssetNotFound> resolve_asset_request(const GeneratedContext& context, std::string_view path);

// By the key's extension; "application/octet-stream" for anything unknown.
std::string_view content_type_for(std::string_view key);

}  // namespace voro::webapp
