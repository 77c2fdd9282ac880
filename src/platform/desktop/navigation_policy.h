#pragma once
// What a window of the application may load. Pages come only from the application's own origin; the empty and
// inline documents that frames inside a page use (the mail view's sandboxed frame) load too. A link the user
// follows to the web, a mail address or a telephone number goes to the user's default application instead;
// every other navigation is refused.

#include <cstdint>
#include <string>
#include <string_view>

#include "webapp/command_permissions.h"

namespace voro::platform::desktop {

enum class NavigationVerdict : std::uint8_t { Load, OpenExternally, Refuse };

// `user_initiated`: the navigation follows a link the user activated, not a script or a frame loading.
NavigationVerdict decide_navigation(std::string_view uri, bool user_initiated,
                                    const webapp::CommandPermissions& permissions);

// "scheme://host[:port]" of an absolute URI, the scheme and host in lower case; empty when it has no host.
std::string uri_origin(std::string_view uri);

}  // namespace voro::platform::desktop
