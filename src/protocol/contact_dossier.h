#pragma once
// The contact dossier of the account memory (GET /v1/memory/contacts/{id}/dossier): a brief of who the contact
// is, eleven lists of what is currently known, and a journal of past events with their chips. Returned to the
// web interface's contact view as decoded.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/json/descriptor.h"

namespace voro::protocol::memory {

struct ContactDossierBrief {
  std::string contact_id;
  std::string name;
  std::optional<std::string> title;
  std::optional<std::string> company_name;
  std::string deal_stage;  // a stage code such as "prospect" or "demo"
  std::string deal_stage_label;
  std::string summary;
};
const json::RecordDesc& describe(json::Tag<ContactDossierBrief>);

struct ContactDossierLiveItem {
  std::string id;
  std::string text;
  std::optional<std::string> fact_key;
  std::optional<std::string> source_type;
  std::optional<std::string> source_ref;
  std::optional<std::string> source_label;
  std::optional<std::string> source_at;
  std::optional<std::string> speaker;
  std::optional<float> confidence;
};
const json::RecordDesc& describe(json::Tag<ContactDossierLiveItem>);

struct ContactDossierLiveState {
  std::vector<ContactDossierLiveItem> goals;
  std::vector<ContactDossierLiveItem> pains;
  std::vector<ContactDossierLiveItem> stakeholders;
  std::vector<ContactDossierLiveItem> objections;
  std::vector<ContactDossierLiveItem> commitments;
  std::vector<ContactDossierLiveItem> rapport;
  std::vector<ContactDossierLiveItem> questions;
  std::vector<ContactDossierLiveItem> decisions;
  std::vector<ContactDossierLiveItem> preferences;
  std::vector<ContactDossierLiveItem> risks;
  std::vector<ContactDossierLiveItem> next_steps;
};
const json::RecordDesc& describe(json::Tag<ContactDossierLiveState>);

// A short tag of a journal entry; both the entry's chips and its insights.
struct ContactDossierJournalChip {
  std::string category;
  std::string label;
  std::string text;
};
const json::RecordDesc& describe(json::Tag<ContactDossierJournalChip>);

struct ContactDossierJournalEntry {
  std::string id;
  std::string kind;  // "email", "meeting", "note", "call", or another the service adds
  std::string at;
  std::optional<std::string> direction;
  std::optional<std::string> title;
  std::optional<std::int32_t> duration_seconds;
  std::optional<std::string> summary;
  std::optional<std::string> source_ref;
  std::optional<std::string> status;
  std::vector<ContactDossierJournalChip> chips;
  std::vector<ContactDossierJournalChip> insights;
};
const json::RecordDesc& describe(json::Tag<ContactDossierJournalEntry>);

struct ContactDossierResponse {
  ContactDossierBrief brief;
  ContactDossierLiveState live_state;
  std::vector<ContactDossierJournalEntry> journal;
};
const json::RecordDesc& describe(json::Tag<ContactDossierResponse>);

}  // namespace voro::protocol::memory
