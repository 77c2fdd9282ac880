#pragma once
// The product's identity as the shell and the web interface see it: the name and version answer the pages'
// "plugin:app|name" and "plugin:app|version" queries, and start-up compares the running identifier with ours.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/app_paths.h"
#include "webapp/build_settings.h"

namespace voro::webapp {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;

  std::string to_string() const;
  friend constexpr auto operator<=>(const Version&, const Version&) = default;
};

// "major.minor.patch", each a decimal number without a sign or leading zeros (a lone "0" excepted).
constexpr std::optional<Version> parse_version(std::string_view text) {
  std::uint64_t parts[3] = {0, 0, 0};
  std::size_t part = 0;
  std::size_t digits = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '.') {
      // A fourth part is refused at its dot, before a digit of it could be read into a part that does not exist.
      if (digits == 0 || (i < text.size() && part == 2)) return std::nullopt;
      ++part;
      digits = 0;
      continue;
    }
    const char c = text[i];
    if (c < '0' || c > '9' || (digits == 1 && parts[part] == 0) || parts[part] > (UINT64_MAX - 9) / 10) {
      return std::nullopt;
    }
    parts[part] = parts[part] * 10 + static_cast<std::uint64_t>(c - '0');
    ++digits;
  }
  if (part != 3) return std::nullopt;
  return Version{parts[0], parts[1], parts[2]};
}

struct PackageInfo {
  std::string_view product_name;
  Version version;
  std::string_view identifier;
  std::string_view package_name;
  std::string_view description;
  std::string_view authors;
};

inline constexpr std::string_view kVersionText = build_settings::kVersionText;
static_assert(parse_version(kVersionText).has_value(), "the program's version must be major.minor.patch");

inline constexpr PackageInfo kPackageInfo{
    .product_name = "Voro",
    .version = *parse_version(kVersionText),
    .identifier = kAppIdentifier,
    .package_name = "voro-desktop",
    .description = "Voro — macOS notch copilot",
    .authors = "Voro",
};

}  // namespace voro::webapp
