#include "calls/bundle_rules.h"

#include <string>

#include "base/text.h"

namespace voro::calls {
namespace {

constexpr std::array<std::string_view, 12> kBrowserBundles{
    "com.google.chrome",       "com.brave.browser",     "org.mozilla.firefox",       "app.zen-browser.zen",
    "com.vivaldi.vivaldi",     "at.studio.asidebrowser", "org.chromium.chromium",    "com.microsoft.edgemac",
    "com.operasoftware.opera", "com.operasoftware.operagx", "company.thebrowser.browser", "company.thebrowser.dia"};

enum class Match { Exact, Contains };

struct BundleRule {
  CallPlatform platform;
  Match match;
  std::string_view text;
};

// Applied to the lower-cased identity in order; the first that holds decides. Dictation tools come first so
// that a transcription helper naming a conferencing service is not taken for it.
constexpr std::array kConferencingRules{
    BundleRule{CallPlatform::Zoom, Match::Exact, "us.zoom.xos"},
    BundleRule{CallPlatform::Zoom, Match::Contains, "zoom"},
    BundleRule{CallPlatform::Teams, Match::Exact, "com.microsoft.teams2"},
    BundleRule{CallPlatform::Teams, Match::Exact, "com.microsoft.teams"},
    BundleRule{CallPlatform::Teams, Match::Contains, "teams"},
    BundleRule{CallPlatform::Phone, Match::Contains, "telephony"},
    BundleRule{CallPlatform::Phone, Match::Contains, "callservices"},
    BundleRule{CallPlatform::Facetime, Match::Exact, "com.apple.videoconference.camera"},
    BundleRule{CallPlatform::Facetime, Match::Exact, "com.apple.avconferenced"},
    BundleRule{CallPlatform::Facetime, Match::Exact, "com.apple.facetime"},
    BundleRule{CallPlatform::Other, Match::Contains, "slack"},
    BundleRule{CallPlatform::Other, Match::Contains, "discord"},
    BundleRule{CallPlatform::Other, Match::Contains, "webex"},
    BundleRule{CallPlatform::Other, Match::Contains, "whatsapp"},
    BundleRule{CallPlatform::Other, Match::Contains, "signal"},
    BundleRule{CallPlatform::Other, Match::Contains, "telegram"},
    BundleRule{CallPlatform::Other, Match::Contains, "skype"},
};

// A reverse-DNS id ("us.zoom.xos", "com.example.zoomhelper") names its maker and product in labels, so a part of it
// may name the product. A program known only by a bare name, as Linux knows a program by its executable, is one
// word of someone's choosing: only the whole of it names a product, so "zoomer" is not Zoom.
bool rule_holds(const BundleRule& rule, std::string_view lowered) {
  if (rule.match == Match::Exact || lowered.find('.') == std::string_view::npos) return lowered == rule.text;
  return contains(lowered, rule.text);
}

// The id equals the base or continues it with a further "."-separated label.
bool is_base_or_below(std::string_view lowered, std::string_view base) {
  return lowered == base || (lowered.size() > base.size() && lowered.substr(0, base.size()) == base &&
                             lowered[base.size()] == '.');
}

}  // namespace

bool is_safari_bundle(std::string_view bundle_id) {
  return is_base_or_below(ascii_lower(bundle_id), "com.apple.safari");
}

bool is_webkit_helper_bundle(std::string_view bundle_id) {
  return ascii_lower(bundle_id).rfind("com.apple.webkit.", 0) == 0;
}

bool is_chromium_browser_bundle(std::string_view bundle_id) {
  const auto lowered = ascii_lower(bundle_id);
  for (const auto base : kBrowserBundles) {
    if (is_base_or_below(lowered, base)) return true;
  }
  return false;
}

bool is_dictation_app_identity(std::string_view text) {
  const auto lowered = ascii_lower(text);
  for (const auto word : kDictationWords) {
    if (contains(lowered, word)) return true;
  }
  return false;
}

std::optional<CallPlatform> platform_for_conferencing_bundle(std::string_view bundle_id) {
  const auto lowered = ascii_lower(bundle_id);
  if (is_dictation_app_identity(lowered)) return std::nullopt;
  for (const auto& rule : kConferencingRules) {
    if (rule_holds(rule, lowered)) return rule.platform;
  }
  return std::nullopt;
}

}  // namespace voro::calls
