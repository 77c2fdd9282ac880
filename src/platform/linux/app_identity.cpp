#include "platform/linux/app_identity.h"

#include <algorithm>
#include <array>

#include "base/text.h"

namespace voro::platform::linux_adapter {
namespace {

struct IdentityRow {
  std::string_view linux_name;  // lower-cased binary name as the sound server reports it
  std::string_view identity;    // the identity the detection rules know the program by
};

// Programs whose Linux names the detection rules would not recognise: browsers (so that a browser holding
// the microphone is seen as a possible web meeting) and the conferencing clients, named by their canonical
// identities or by the one word the rules know them by. The rules take a bare name only as a whole ("slack",
// "discord"), so a client whose executable says more ("signal-desktop") is listed; a program missing here keeps
// its own name.
constexpr std::array kIdentities{
    IdentityRow{"zoom", "us.zoom.xos"},
    IdentityRow{"zoom.real", "us.zoom.xos"},
    IdentityRow{"zoom voiceengine", "us.zoom.xos"},  // the name Zoom gives the sound server
    IdentityRow{"signal-desktop", "signal"},
    IdentityRow{"signal-desktop-beta", "signal"},
    IdentityRow{"telegram-desktop", "telegram"},
    IdentityRow{"skypeforlinux", "skype"},
    IdentityRow{"ciscocollabhost", "webex"},
    IdentityRow{"whatsapp-for-linux", "whatsapp"},
    IdentityRow{"teams", "com.microsoft.teams2"},
    IdentityRow{"teams-for-linux", "com.microsoft.teams2"},
    IdentityRow{"chrome", "com.google.chrome"},
    IdentityRow{"google-chrome", "com.google.chrome"},
    IdentityRow{"google-chrome-stable", "com.google.chrome"},
    IdentityRow{"google-chrome-beta", "com.google.chrome.beta"},
    IdentityRow{"google-chrome-unstable", "com.google.chrome.dev"},
    IdentityRow{"chromium", "org.chromium.chromium"},
    IdentityRow{"chromium-browser", "org.chromium.chromium"},
    IdentityRow{"brave", "com.brave.browser"},
    IdentityRow{"brave-browser", "com.brave.browser"},
    IdentityRow{"msedge", "com.microsoft.edgemac"},
    IdentityRow{"microsoft-edge", "com.microsoft.edgemac"},
    IdentityRow{"vivaldi", "com.vivaldi.vivaldi"},
    IdentityRow{"vivaldi-bin", "com.vivaldi.vivaldi"},
    IdentityRow{"opera", "com.operasoftware.opera"},
    IdentityRow{"firefox", "org.mozilla.firefox"},
    IdentityRow{"firefox-esr", "org.mozilla.firefox"},
    IdentityRow{"firefox-bin", "org.mozilla.firefox"},
    IdentityRow{"zen", "app.zen-browser.zen"},
    IdentityRow{"zen-bin", "app.zen-browser.zen"},
};

}  // namespace

std::string app_identity(std::string_view binary, std::string_view app_name) {
  const auto name = ascii_lower(trim(binary.empty() ? app_name : binary));
  for (const auto& row : kIdentities) {
    if (row.linux_name == name) return std::string(row.identity);
  }
  return name;
}

std::string program_key(std::string_view name) {
  std::string hyphenated(trim(name));
  std::replace(hyphenated.begin(), hyphenated.end(), ' ', '-');
  return app_identity(hyphenated, {});
}

}  // namespace voro::platform::linux_adapter
