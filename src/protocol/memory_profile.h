#pragma once
// The account memory's profile snapshots of a contact or a company, and the deal profile answer. The memory
// commands hand these back to the web interface as they were decoded; the scheduling feature reads a contact's
// facts for scheduling preferences.
//
//   GET /v1/memory/contacts/{id}/profile   ContactProfileSnapshot
//   GET /v1/memory/companies/{id}/profile  CompanyProfileSnapshot
//   GET /v1/memory/deals/{id}/profile      DealProfileResponse, of which only `profile` is returned

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/json/descriptor.h"
#include "protocol/wiki_briefing_deal.h"

namespace voro::protocol::memory {

enum class MemoryFactPolarity : std::uint8_t { kPositive, kNeutral, kNegative };
const json::EnumDesc& describe(json::Tag<MemoryFactPolarity>);

// One fact of a profile; also the added and removed facts of the profile changes.
struct ContactProfileFact {
  std::string fact_key;
  std::string value;
  std::optional<MemoryFactPolarity> polarity;
  std::string source_label;
  std::string source_at;
  double confidence = 0.0;
  std::optional<std::string> event_date;
};
const json::RecordDesc& describe(json::Tag<ContactProfileFact>);

struct ContactProfileDeal {
  std::string id;
  std::string name;
  std::string stage;
};
const json::RecordDesc& describe(json::Tag<ContactProfileDeal>);

// One person of a company profile. `title` is written as null when none, and the array form needs it.
struct CompanyProfileContact {
  std::string id;
  std::string name;
  std::optional<std::string> title;
  std::string stage;
};
const json::RecordDesc& describe(json::Tag<CompanyProfileContact>);

struct ContactProfileSnapshot {
  std::uint32_t version = 0;
  std::string contact_id;
  std::string headline;
  std::vector<ContactProfileFact> facts;
  std::vector<std::string> open_tasks;
  std::vector<ContactProfileDeal> active_deals;
  std::string last_touch_at;  // time stamps pass through as the service writes them
  std::string updated_at;
};
const json::RecordDesc& describe(json::Tag<ContactProfileSnapshot>);

struct CompanyProfileSnapshot {
  std::uint32_t version = 0;
  std::string company_id;
  std::string company_name;
  std::string headline;
  std::vector<ContactProfileFact> facts;
  std::vector<CompanyProfileContact> contacts;
  std::vector<std::string> open_tasks;
  std::vector<ContactProfileDeal> active_deals;
  std::string last_touch_at;
  std::string updated_at;
};
const json::RecordDesc& describe(json::Tag<CompanyProfileSnapshot>);

// Read only: the command returns `profile` alone, so the web interface never sees the wrapper.
struct DealProfileResponse {
  wiki_draft::WikiBriefingDeal profile;
};
const json::RecordDesc& describe(json::Tag<DealProfileResponse>);

}  // namespace voro::protocol::memory
