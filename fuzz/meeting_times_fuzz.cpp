// The readers of meeting times: the date and time a request names, the offset a slot label states, and the start a
// reply card books. Whatever the text, a start the parser answers is valid RFC 3339 in a year a meeting may fall
// in and never before the day it was asked; every label the proposal e-mail writes reads back, from another zone,
// to the instant it named; and a start from the service is either kept as it came or moved to the offset it was
// told in, still naming its wall-clock time.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/rfc3339.h"
#include "base/text.h"
#include "base/time_zone_label.h"
#include "scheduling/announced_start.h"
#include "scheduling/meeting_time.h"
#include "scheduling/proposal_email.h"
#include "scheduling/reference_time.h"

namespace {

namespace scheduling = voro::scheduling;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;
using std::chrono::system_clock;

// Offsets the zones of the world have had: UTC-12:00 to UTC+14:00.
std::int32_t zone_offset(FuzzedDataProvider& input) { return input.ConsumeIntegralInRange<std::int32_t>(-720, 840); }

// An instant between 1971 and 2190, to the second.
system_clock::time_point some_instant(FuzzedDataProvider& input) {
  return system_clock::time_point{seconds{input.ConsumeIntegralInRange<std::int64_t>(31'536'000, 6'900'000'000)}};
}

// A zone that changes its offset once, at an instant near `near`, with a name of its own in each offset or none.
struct Zone {
  std::int32_t before = 0;
  std::int32_t after = 0;
  system_clock::time_point change;
  std::optional<std::string> name_before;
  std::optional<std::string> name_after;

  std::int32_t offset_at(system_clock::time_point t) const { return t < change ? before : after; }
  std::optional<std::string> name_at(system_clock::time_point t) const { return t < change ? name_before : name_after; }
  scheduling::ReferenceTime at(system_clock::time_point now) const {
    return {now, offset_at(now), [zone = *this](system_clock::time_point t) { return zone.offset_at(t); },
            [zone = *this](system_clock::time_point t) { return zone.name_at(t); }};
  }
};

std::optional<std::string> some_name(FuzzedDataProvider& input) {
  if (!input.ConsumeBool()) return std::nullopt;
  return input.ConsumeRandomLengthString(6);
}

Zone some_zone(FuzzedDataProvider& input, system_clock::time_point near) {
  Zone zone;
  zone.before = zone_offset(input);
  // Real changes move the clocks by at most two hours.
  zone.after = std::clamp(zone.before + input.ConsumeIntegralInRange<std::int32_t>(-120, 120), -720, 840);
  zone.change = near + minutes{input.ConsumeIntegralInRange<std::int32_t>(-30 * 24 * 60, 30 * 24 * 60)};
  zone.name_before = some_name(input);
  zone.name_after = some_name(input);
  return zone;
}

std::optional<voro::Rfc3339DateTime> checked_start(const std::string& text) {
  const auto start = scheduling::parse_start(text);
  if (!start || voro::format_rfc3339(start->wall, start->offset_minutes) != text) std::abort();
  return start;
}

// The parser, in a fixed offset and in a zone that changes.
void read_request(FuzzedDataProvider& input) {
  const auto now = some_instant(input);
  const Zone zone = some_zone(input, now);
  const bool with_rules = input.ConsumeBool();
  const std::string text = input.ConsumeRandomLengthString(200);
  const scheduling::ReferenceTime reference = zone.at(now);
  const auto answer = scheduling::parse_meeting_datetime(
      text, reference.offset_minutes, now, with_rules ? reference.offset_at : scheduling::UtcOffsetAt{});
  if (!answer) return;
  const auto start = checked_start(*answer);
  // A day named today may be at an hour already past, never earlier; a zone's change that day moves it by its size.
  const auto earliest = now - hours{24} - minutes{with_rules ? std::abs(zone.after - zone.before) : 0};
  if (scheduling::instant_of(*start) < earliest) std::abort();
}

// A label's offset, and every label the e-mail writes read back to its offset.
void read_label(FuzzedDataProvider& input) {
  const std::string zone_label = input.ConsumeRandomLengthString(12);
  const std::int32_t offset = zone_offset(input);
  if (const auto stated = voro::offset_stated_by_label(zone_label); stated && std::labs(*stated) > 14 * 60 + 59) {
    std::abort();
  }
  if (voro::offset_stated_by_label("10:00 AM " + voro::label_stating_offset(zone_label, offset)) != offset) {
    std::abort();
  }
}

// A slot the service offers, labelled where the proposal is made and booked from another zone.
void book_slot(FuzzedDataProvider& input) {
  const auto made = some_instant(input);
  const Zone proposer = some_zone(input, made);
  const auto start_instant = made + minutes{input.ConsumeIntegralInRange<std::int32_t>(0, 90 * 24 * 60)};
  const auto wall = scheduling::in_offset(start_instant, 0).wall;
  const std::string start = voro::format_rfc3339(wall, 0);
  const Zone booker = some_zone(input, start_instant);
  // Today's label is never blank: the program falls back to one from the offset.
  std::string tz_label = input.ConsumeRandomLengthString(8);
  if (voro::trim(tz_label).empty()) tz_label = "UTC";

  const scheduling::ReferenceTime at_making = proposer.at(made);
  std::vector<voro::protocol::ProposedSlot> slots{{start, start, "10:00 AM UTC"}};
  scheduling::normalize_slot_labels(slots, tz_label, at_making);
  const auto told = scheduling::instant_of(scheduling::resolve_wall_clock(wall, at_making.offset_at));
  const scheduling::ReferenceTime here = booker.at(start_instant);
  const scheduling::ProposalZone proposal =
      input.ConsumeBool() ? scheduling::ProposalZone{at_making.offset_minutes, voro::format_rfc3339_utc(made)}
                          : scheduling::ProposalZone{};
  // Every label the e-mail writes states its offset, so its instant is always known.
  const auto card = scheduling::announced_start(slots[0].start_iso, slots[0].label, proposal,
                                                {here.offset_at, here.name_at});
  if (!card) std::abort();
  const auto booked = checked_start(scheduling::normalize_calendar_start_iso(*card, here.offset_at));
  if (scheduling::instant_of(*booked) != told) std::abort();
}

// Any start and label the service could send.
void read_service_start(FuzzedDataProvider& input) {
  const auto now = some_instant(input);
  const Zone here = some_zone(input, now);
  const std::string start = input.ConsumeRandomLengthString(40);
  const std::string label = input.ConsumeRandomLengthString(40);
  const scheduling::ProposalZone proposal{input.ConsumeBool() ? std::optional<std::int32_t>(zone_offset(input))
                                                              : std::nullopt,
                                          input.ConsumeRandomLengthString(40)};
  const scheduling::ReferenceTime local = here.at(now);
  const auto told = scheduling::announced_start(start, label, proposal, {local.offset_at, local.name_at});
  // An instant that cannot be known is left for the user to give.
  if (!told || *told == start) return;
  const std::string& card = *told;
  // Moved: a start that was read, its wall-clock time read in an offset a zone may have, within the years a meeting
  // may fall in.
  const auto given = scheduling::parse_start(start);
  if (!given || given->offset_minutes != 0) std::abort();
  const auto read = checked_start(card);
  const auto as_utc = scheduling::instant_of({given->wall, 0});
  const auto shift = scheduling::instant_of(*read) - as_utc;
  if (shift < -hours{15} || shift > hours{15}) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: read_request(input); break;
    case 1: read_label(input); break;
    case 2: book_slot(input); break;
    default: read_service_start(input); break;
  }
  return 0;
}
