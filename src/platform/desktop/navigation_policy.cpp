#include "platform/desktop/navigation_policy.h"

#include "base/text.h"

namespace voro::platform::desktop {
namespace {

// "about:blank" and "about:srcdoc", with or without a query or fragment.
bool is_frame_document(std::string_view uri) {
  for (std::string_view document : {std::string_view("about:blank"), std::string_view("about:srcdoc")}) {
    if (uri.starts_with(document) && (uri.size() == document.size() || uri[document.size()] == '?' ||
                                      uri[document.size()] == '#')) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string uri_origin(std::string_view uri) {
  const std::size_t scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
  const std::size_t authority_start = scheme_end + 3;
  const std::size_t authority_end = uri.find_first_of("/?#", authority_start);
  std::string_view authority = uri.substr(authority_start, authority_end - authority_start);
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.empty()) return {};
  return ascii_lower(uri.substr(0, scheme_end)) + "://" + ascii_lower(authority);
}

NavigationVerdict decide_navigation(std::string_view uri, bool user_initiated,
                                    const webapp::CommandPermissions& permissions) {
  if (uri_origin(uri) == webapp::kAppOrigin || is_frame_document(uri)) return NavigationVerdict::Load;
  if (user_initiated && permissions.opener_allows(uri)) return NavigationVerdict::OpenExternally;
  return NavigationVerdict::Refuse;
}

}  // namespace voro::platform::desktop
