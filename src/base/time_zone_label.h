#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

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

// The offset a label states at its end in the forms above ("Tue 10:00 UTC", "UTC-4", "UTC+5:45"; "GMT" is UTC too),
// also in brackets after a zone name ("10:00 AM NZST (UTC+12)"), in minutes east; none for a zone name alone ("ET",
// "ACDT"), which may stand for either season and for more than one zone.
std::optional<long> offset_stated_by_label(std::string_view label);

// A zone label that says its offset, so that whoever reads it, in whatever zone, finds the instant it names: a label
// that states `offset_minutes` already ("UTC-4", "UTC", "GMT") is kept; a zone name is followed by its offset in
// brackets ("NZST (UTC+12)", "ET (UTC-5)").
std::string label_stating_offset(std::string_view zone_label, long offset_minutes);

}  // namespace voro
