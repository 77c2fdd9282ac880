#include "base/time_zone_label.h"

#include <ctime>

#include <algorithm>

#include <fmt/format.h>

#include "base/subprocess.h"
#include "base/text.h"

namespace voro {
namespace {

std::optional<std::string> usable_abbreviation(const std::optional<std::string>& candidate) {
  if (!candidate) return std::nullopt;
  const auto text = trim(*candidate);
  const bool letters = std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
  if (text.empty() || text.size() > 5 || !letters) return std::nullopt;
  return std::string(text);
}

// "UTC", "UTC+4", "UTC-3:30": a label goes out to customers with the times it names, so +5:45 must not read as +5.
std::string utc_offset_label(long offset_minutes) {
  if (offset_minutes == 0) return "UTC";
  const char sign = offset_minutes < 0 ? '-' : '+';
  const long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  if (magnitude % 60 == 0) return fmt::format("UTC{}{}", sign, magnitude / 60);
  return fmt::format("UTC{}{}:{:02}", sign, magnitude / 60, magnitude % 60);
}

}  // namespace

std::string tz_label_for_offset(long offset_minutes) {
  switch (offset_minutes) {
    case -480: return "PT";
    case -420: return "MT";
    case -360: return "CT";
    case -300:
    case -240: return "ET";
    default: return utc_offset_label(offset_minutes);
  }
}

std::string tz_label_in_other_season(const std::optional<std::string>& abbreviation, long offset_minutes) {
  if (auto label = usable_abbreviation(abbreviation)) return *label;
  return utc_offset_label(offset_minutes);
}

std::optional<long> offset_stated_by_label(std::string_view label) {
  const std::string_view text = trim(label);
  const auto space = text.find_last_of(" \t");
  std::string_view zone = space == std::string_view::npos ? text : text.substr(space + 1);
  if (zone.size() > 2 && zone.front() == '(' && zone.back() == ')') zone = zone.substr(1, zone.size() - 2);
  if (zone == "UTC" || zone == "GMT") return 0;
  if (!zone.starts_with("UTC") || zone.size() < 5 || (zone[3] != '+' && zone[3] != '-')) return std::nullopt;
  const std::string_view rest = zone.substr(4);
  const auto colon = rest.find(':');
  const auto number = [](std::string_view digits, std::size_t most) -> std::optional<long> {
    if (digits.empty() || digits.size() > most) return std::nullopt;
    long value = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    return value;
  };
  const auto hours = number(rest.substr(0, colon), 2);
  const auto minutes = colon == std::string_view::npos ? std::optional<long>(0) : number(rest.substr(colon + 1), 2);
  if (!hours || !minutes || *hours > 14 || *minutes > 59 ||
      (colon != std::string_view::npos && rest.size() - colon - 1 != 2)) {
    return std::nullopt;
  }
  const long magnitude = *hours * 60 + *minutes;
  return zone[3] == '-' ? -magnitude : magnitude;
}

std::string label_stating_offset(std::string_view zone_label, long offset_minutes) {
  const std::string_view zone = trim(zone_label);
  if (zone.empty()) return utc_offset_label(offset_minutes);
  if (offset_stated_by_label(zone) == offset_minutes) return std::string(zone);
  return fmt::format("{} ({})", zone, utc_offset_label(offset_minutes));
}

std::string choose_tz_label(const std::optional<std::string>& library_abbreviation,
                            const std::function<std::optional<std::string>()>& date_program_output,
                            long utc_offset_seconds) {
  if (auto label = usable_abbreviation(library_abbreviation)) return *label;
  if (auto label = usable_abbreviation(date_program_output())) return *label;
  return tz_label_for_offset(utc_offset_seconds / 60);
}

std::string local_tz_label() {
  ::tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char buffer[64] = {};
  std::optional<std::string> abbreviation;
  if (std::strftime(buffer, sizeof buffer, "%Z", &local) > 0) abbreviation = buffer;

  const auto from_date = []() -> std::optional<std::string> {
    const auto output = run_program({"date", "+%Z"});
    if (!output || output->exit_status != 0) return std::nullopt;
    return to_valid_utf8(output->standard_output);
  };
  return choose_tz_label(abbreviation, from_date, local.tm_gmtoff);
}

}  // namespace voro
