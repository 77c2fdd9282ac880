#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voro {

// A short label of the local time zone: the zone abbreviation when it is 1-5 ASCII letters (first from the C
// library, then from `date +%Z`), otherwise a label from the UTC offset ("UTC", "PT", "MT", "CT", "ET", "UTC+4",
// "UTC+5:45").
std::string local_tz_label();

// The choice itself, with its sources passed in so each step can be tested.
std::string choose_tz_label(const std::optional<std::string>& library_abbreviation,
                            const std::function<std::optional<std::string>()>& date_program_output,
                            long utc_offset_seconds);

// The label for an offset in whole minutes (the last step above); minutes that are not whole hours are kept.
std::string tz_label_for_offset(long offset_minutes);

// The label at a time whose offset is not today's (a date in the other season): the zone's abbreviation then when it
// is 1-5 ASCII letters, else "UTC" with the offset ("UTC-4", "UTC+13:45"). Never a name of the table above: a zone
// without letters of its own at -04:00 in July is not "ET" to a customer reading the time.
std::string tz_label_in_other_season(const std::optional<std::string>& abbreviation, long offset_minutes);

// What the end of a slot label says of its zone: the offset it states, in any written form ("UTC-4", "GMT-4",
// "UTC -5" with a Unicode minus, "UTC-05:00", "-0500", "+05:30"; "UTC" and "GMT" alone are zero; any letter case,
// in brackets or not: "10:00 AM EDT (GMT-4)"), and the letters of a zone name it has ("EDT", "ET", "ACDT"), upper
// case. The offset is read from the zone words after the time only: "UTC+4 10:00" states none.
struct LabelZone {
  std::optional<long> offset_minutes;
  std::optional<std::string> letters;
};
LabelZone label_zone(std::string_view label);

// The offset a label states (see label_zone), in minutes east; none for a zone name alone, which may stand for
// either season and for more than one zone.
std::optional<long> offset_stated_by_label(std::string_view label);

// The offsets a zone's letters stand for ("EDT": -240; "IST": India, Ireland and Israel; "ET": either season of
// the US east), or none for letters no table here knows.
std::vector<long> offsets_named_by_letters(std::string_view letters);

// A zone label that says its offset, so that whoever reads it, in whatever zone, finds the instant it names: a label
// that states `offset_minutes` already ("UTC-4", "UTC", "GMT") is kept; a zone name is followed by its offset in
// brackets ("NZST (UTC+12)", "ET (UTC-5)").
std::string label_stating_offset(std::string_view zone_label, long offset_minutes);

}  // namespace voro
