// Every slot label a proposal e-mail carries reads back, from any zone, to the instant the e-mail named: the card
// shows and the booking books what the customer accepted, whether or not the reply says where the proposal was made.

#include "scheduling/announced_start.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "base/time_zone_label.h"
#include "scheduling/meeting_time.h"
#include "scheduling/proposal_email.h"
#include "support/temp_dir.h"

namespace voro::scheduling {
namespace {

using std::chrono::sys_days;
using std::chrono::year;
using namespace std::chrono_literals;

// The zone's rules as the program reads them: the process's TZ.
ReferenceTime reference_at(std::chrono::system_clock::time_point now) {
  return {now, local_utc_offset_minutes(now), local_utc_offset_minutes, local_zone_name};
}

// Today's label as the program chooses it at `now`.
std::string tz_label_at(std::chrono::system_clock::time_point now) {
  return choose_tz_label(local_zone_name(now), [] { return std::optional<std::string>(); },
                         local_utc_offset_minutes(now) * 60L);
}

struct Proposal {
  const char* zone;  // where it was made
  sys_days made;     // at noon UTC
  std::vector<const char*> starts;  // wall-clock times of that zone, as the service writes them
};

// Zones north and south, with letters and with digits only, each made on one side of a change with slots on both.
const Proposal kProposals[] = {
    {"Pacific/Auckland", sys_days{year{2027} / 4 / 1}, {"2027-04-02T10:00:00Z", "2027-04-05T10:00:00Z"}},
    {"Pacific/Auckland", sys_days{year{2027} / 9 / 20}, {"2027-09-24T10:00:00Z", "2027-09-28T10:00:00Z"}},
    {"Europe/London", sys_days{year{2027} / 3 / 24}, {"2027-03-26T10:00:00Z", "2027-03-30T10:00:00Z"}},
    {"Europe/London", sys_days{year{2027} / 10 / 27}, {"2027-10-29T10:00:00Z", "2027-11-02T10:00:00Z"}},
    {"Europe/Berlin", sys_days{year{2027} / 3 / 24}, {"2027-03-26T10:00:00Z", "2027-03-30T10:00:00Z"}},
    {"America/New_York", sys_days{year{2027} / 3 / 10}, {"2027-03-12T10:00:00Z", "2027-03-16T10:00:00Z"}},
    {"America/New_York", sys_days{year{2027} / 11 / 3}, {"2027-11-05T16:00:00Z", "2027-11-09T16:00:00Z"}},
    // Havana's clocks go forward at midnight: 00:30 is never shown that night and is booked at 01:30.
    {"America/Havana", sys_days{year{2027} / 3 / 10},
     {"2027-03-12T10:00:00Z", "2027-03-14T00:30:00Z", "2027-03-16T10:00:00Z"}},
    {"Australia/Adelaide", sys_days{year{2027} / 4 / 1}, {"2027-04-02T10:00:00Z", "2027-04-05T10:00:00Z"}},
    {"Australia/Adelaide", sys_days{year{2027} / 9 / 29}, {"2027-10-01T10:00:00Z", "2027-10-05T10:00:00Z"}},
    {"Asia/Kathmandu", sys_days{year{2027} / 3 / 24}, {"2027-03-30T10:00:00Z"}},
    {"America/Sao_Paulo", sys_days{year{2027} / 3 / 24}, {"2027-03-30T10:00:00Z"}},
    // A UTC time that London's clocks show twice: booked there, the card must not read it as London's first 01:30.
    {"UTC", sys_days{year{2027} / 10 / 27}, {"2027-10-31T01:30:00Z"}},
};

const char* const kBookers[] = {"Pacific/Auckland", "Europe/London",      "Europe/Berlin", "America/New_York",
                                "America/Havana",   "Australia/Adelaide", "Asia/Kathmandu", "UTC"};

struct Written {
  std::string start;
  std::string label;
  std::string told;  // the instant the customer read, in UTC
};

std::vector<Written> written_by(const Proposal& proposal) {
  const testing::ScopedTimeZone zone(proposal.zone);
  const auto made = proposal.made + 12h;
  const ReferenceTime reference = reference_at(made);
  std::vector<protocol::ProposedSlot> slots;
  for (const char* start : proposal.starts) {
    // The service names every slot in the offset of the day the proposal is made.
    slots.push_back({start, start, fmt::format("10:00 AM UTC{:+}", reference.offset_minutes / 60)});
  }
  normalize_slot_labels(slots, tz_label_at(made), reference);
  std::vector<Written> written;
  for (const auto& slot : slots) {
    const auto wall = parse_rfc3339(slot.start_iso)->wall;
    written.push_back(
        {slot.start_iso, slot.label, format_rfc3339_utc(instant_of(resolve_wall_clock(wall, reference.offset_at)))});
  }
  return written;
}

// The instant booked from the card, in UTC: its start as the booking anchors it.
std::string read_back(const Written& slot, const ProposalZone& proposal) {
  const auto card = announced_start(slot.start, slot.label, proposal, local_zone_rules()).value_or("unknown");
  const auto start = parse_rfc3339(normalize_calendar_start_iso(card, local_utc_offset_minutes));
  return start ? format_rfc3339_utc(instant_of(*start)) : card;
}

TEST(AnnouncedStart, EveryLabelReadsBackToItsInstantFromEveryZone) {
  for (const Proposal& proposal : kProposals) {
    const auto made = proposal.made + 12h;
    std::int32_t made_offset = 0;
    {
      const testing::ScopedTimeZone zone(proposal.zone);
      made_offset = local_utc_offset_minutes(made);
    }
    for (const Written& slot : written_by(proposal)) {
      for (const char* booker : kBookers) {
        const testing::ScopedTimeZone here(booker);
        const std::string where = fmt::format("{} {} \"{}\" booked in {}", proposal.zone, slot.start, slot.label,
                                              booker);
        // A stored proposal says where it was made; a new reply, or one registered without an offset, does not.
        EXPECT_EQ(read_back(slot, {made_offset, format_rfc3339_utc(made)}), slot.told) << where;
        EXPECT_EQ(read_back(slot, {std::nullopt, format_rfc3339_utc(made)}), slot.told) << where;
        EXPECT_EQ(read_back(slot, {}), slot.told) << where;
      }
    }
  }
}

// What the customer reads: the zone's letters where it has them, always with the offset of that day.
TEST(AnnouncedStart, LabelsSayTheOffsetOfTheirOwnDay) {
  const std::vector<std::pair<std::size_t, std::vector<const char*>>> labels = {
      {0, {"10:00 AM NZDT (UTC+13)", "10:00 AM NZST (UTC+12)"}},
      {1, {"10:00 AM NZST (UTC+12)", "10:00 AM NZDT (UTC+13)"}},
      {2, {"10:00 AM GMT", "10:00 AM BST (UTC+1)"}},
      {3, {"10:00 AM BST (UTC+1)", "10:00 AM GMT"}},
      {4, {"10:00 AM CET (UTC+1)", "10:00 AM CEST (UTC+2)"}},
      {5, {"10:00 AM EST (UTC-5)", "10:00 AM EDT (UTC-4)"}},
      {6, {"10:00 AM EDT (UTC-4)", "10:00 AM EST (UTC-5)"}},
      // The skipped half hour is booked at 01:30 CDT, the instant its 00:30 names in the offset before the change.
      {7, {"10:00 AM CST (UTC-5)", "10:00 AM CST (UTC-5)", "10:00 AM CDT (UTC-4)"}},
      {8, {"10:00 AM ACDT (UTC+10:30)", "10:00 AM ACST (UTC+9:30)"}},
      {9, {"10:00 AM ACST (UTC+9:30)", "10:00 AM ACDT (UTC+10:30)"}},
      {10, {"10:00 AM UTC+5:45"}},
      {11, {"10:00 AM UTC-3"}},
      {12, {"10:00 AM UTC"}},
  };
  for (const auto& [index, expected] : labels) {
    const auto written = written_by(kProposals[index]);
    ASSERT_EQ(written.size(), expected.size()) << kProposals[index].zone;
    for (std::size_t i = 0; i < written.size(); ++i) EXPECT_EQ(written[i].label, expected[i]) << written[i].start;
  }
}

// A label written before labels said their offset names only the zone: it is read in the proposal's offset when it
// was made elsewhere, else in the zone here, as before.
TEST(AnnouncedStart, LabelsWithoutAnOffsetKeepTheirReading) {
  const testing::ScopedTimeZone here("Europe/London");
  EXPECT_EQ(announced_start("2027-01-20T10:00:00Z", "10:00 AM CET", {60, "2027-01-10T09:00:00Z"},
                            local_zone_rules()),
            "2027-01-20T10:00:00+01:00");
  EXPECT_EQ(announced_start("2027-04-20T10:00:00Z", "10:00 AM BST", {0, "2027-01-10T09:00:00Z"},
                            local_zone_rules()),
            "2027-04-20T10:00:00Z");
  EXPECT_EQ(announced_start("2027-04-20T10:00:00Z", "10:00 AM BST", {}, local_zone_rules()),
            "2027-04-20T10:00:00Z");
}

// No start is worked out from a year the clock cannot hold: the service's text is kept as it came.
TEST(AnnouncedStart, KeepsStartsOutsideTheYearsAMeetingMayFallIn) {
  const testing::ScopedTimeZone here("Europe/London");
  for (const char* start : {"2263-12-18T14:00:00Z", "9999-12-31T23:59:59Z", "1969-12-31T10:00:00Z"}) {
    EXPECT_EQ(announced_start(start, "2:00 PM NZDT (UTC+13)", {780, "2027-01-10T09:00:00Z"},
                              local_zone_rules()),
              start);
    EXPECT_EQ(announced_start(start, "2:00 PM UTC", {}, local_zone_rules()), start);
    EXPECT_EQ(normalize_calendar_start_iso(start, local_utc_offset_minutes), start);
  }
  EXPECT_EQ(announced_start("2199-12-18T14:00:00Z", "2:00 PM NZDT (UTC+13)", {}, local_zone_rules()),
            "2199-12-18T14:00:00+13:00");
  EXPECT_EQ(announced_start("2027-04-05T10:00:00Z", "10:00 AM NZST (UTC+12)", {780, "2263-01-01T00:00:00Z"},
                            local_zone_rules()),
            "2027-04-04T23:00:00+01:00");
}

}  // namespace
}  // namespace voro::scheduling
