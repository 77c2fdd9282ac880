#pragma once
// The content security policy of every page. Pages may load only the embedded assets, inline styles, images
// from the GIF provider's hosts and data URLs, and talk to nothing but the shell's IPC channel: every request to
// a server goes through an IPC command.

#include <span>
#include <string>
#include <string_view>

namespace voro::webapp {

// It has no script-src: scripts fall under default-src until a page is served with its script hashes.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; "
    "style-src 'self' 'unsafe-inline'; "
    "img-src 'self' asset: https://asset.localhost data: https://giphy.com https://*.giphy.com; "
    "font-src 'self' data:; "
    "connect-src ipc: http://ipc.localhost";

// The policy sent with an HTML page: the directives of `policy` in their order, "; " apart, with 'self' (when
// missing) and every hash of `script_hashes` added to script-src, which is appended when `policy` has none.
//
// No nonce is ever added: the shell injects its bridge as a web-view user script, which page policies do not
// govern, so no page carries a nonce placeholder.
std::string page_content_security_policy(std::string_view policy, std::span<const std::string_view> script_hashes);

}  // namespace voro::webapp
