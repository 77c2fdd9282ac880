#pragma once
// Hand-offs between members of a sales team: one hand-off with the brief the receiving member reads before
// taking over the contact (and maybe the deal). The service owns them; the hand-off commands return them to the
// web interface as generic values (keys in byte order).
//
//   POST /v1/handoffs, /v1/handoffs/{id}/accept|decline|reassign   HandoffSummary
//   GET  /v1/handoffs?direction=inbox[&status=S], /v1/handoffs/team  HandoffListResponse

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/json/descriptor.h"

namespace voro::protocol::handoff {

// The pair of sales roles a hand-off goes between, from the first to the second.
enum class HandoffType : std::uint8_t { kSdrToAe, kAeToCs, kAeToSdr, kCsToAe };
const json::EnumDesc& describe(json::Tag<HandoffType>);

enum class HandoffStatus : std::uint8_t { kPending, kAccepted, kDeclined, kAutoAssigned, kExpired, kCancelled };
const json::EnumDesc& describe(json::Tag<HandoffStatus>);

enum class HandoffTrigger : std::uint8_t { kPostCall, kManual, kStageChange, kDealClosedWon };
const json::EnumDesc& describe(json::Tag<HandoffTrigger>);

struct HandoffBriefContact {
  std::string id;
  std::string name;
  std::string company_name;
  std::string stage;
};
const json::RecordDesc& describe(json::Tag<HandoffBriefContact>);

struct HandoffBriefDeal {
  std::string id;
  std::string name;
  std::string stage;
};
const json::RecordDesc& describe(json::Tag<HandoffBriefDeal>);

struct HandoffBriefQualification {
  std::vector<std::string> pain;
  std::optional<std::string> budget_signal;
  std::optional<std::string> timeline;
  std::vector<std::string> stakeholders;
};
const json::RecordDesc& describe(json::Tag<HandoffBriefQualification>);

// Written as an empty object when both are none; the key itself is never left out of the brief.
struct HandoffBriefNextMeeting {
  std::optional<std::string> starts_at;
  std::optional<std::string> title;
};
const json::RecordDesc& describe(json::Tag<HandoffBriefNextMeeting>);

// The member who hands off.
struct HandoffBriefFromUser {
  std::string user_id;
  std::string name;
};
const json::RecordDesc& describe(json::Tag<HandoffBriefFromUser>);

struct HandoffBrief {
  std::uint32_t version = 0;
  std::string headline;
  HandoffBriefContact contact;
  std::optional<HandoffBriefDeal> deal;
  std::string relationship_summary;
  HandoffBriefQualification qualification;
  std::vector<std::string> objections;
  std::vector<std::string> open_questions;
  std::vector<std::string> commitments;
  std::vector<std::string> docs_to_review;
  std::string suggested_next_action;
  HandoffBriefNextMeeting next_meeting;
  HandoffBriefFromUser from_user;
};
const json::RecordDesc& describe(json::Tag<HandoffBrief>);

struct HandoffSummary {
  std::string id;
  std::string team_id;
  std::string agent_id;
  std::string contact_id;
  std::optional<std::string> deal_id;
  std::string from_user_id;
  std::string to_user_id;
  HandoffType type = HandoffType::kSdrToAe;
  HandoffStatus status = HandoffStatus::kPending;
  HandoffTrigger trigger = HandoffTrigger::kPostCall;
  HandoffBrief brief;
  std::optional<std::string> note;
  std::optional<std::string> decline_reason;
  std::string created_at;  // time stamps pass through as the service writes them
  std::string updated_at;
  std::optional<std::string> accepted_at;
  std::optional<std::string> expires_at;
};
const json::RecordDesc& describe(json::Tag<HandoffSummary>);

struct HandoffListResponse {
  std::vector<HandoffSummary> handoffs;
};
const json::RecordDesc& describe(json::Tag<HandoffListResponse>);

}  // namespace voro::protocol::handoff
