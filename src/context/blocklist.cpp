#include "context/blocklist.h"

#include <array>

#include "base/app_paths.h"
#include "base/text.h"

namespace voro::context {
namespace {

constexpr std::array<std::string_view, 6> kBlockedBundleIds{
    "com.apple.keychainaccess", "com.1password.1password", "com.agilebits.onepassword7", "com.apple.Passwords",
    kAppIdentifier,             kDevAppIdentifier};
constexpr std::array<std::string_view, 4> kBlockedNames{"1password", "keychain access", "passwords", "voro"};

}  // namespace

Blocklist Blocklist::with_defaults() {
  Blocklist blocklist;
  blocklist.bundle_ids_.insert(kBlockedBundleIds.begin(), kBlockedBundleIds.end());
  blocklist.names_.insert(kBlockedNames.begin(), kBlockedNames.end());
  return blocklist;
}

bool Blocklist::is_blocked(std::string_view bundle_id, std::string_view app_name) const {
  return bundle_ids_.contains(bundle_id) || names_.contains(ascii_lower(app_name));
}

}  // namespace voro::context
