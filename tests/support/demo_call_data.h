#pragma once
// The demo's calls as the service keeps them, shared by the call routes (registration, lifecycle, detail) and the
// routes of what calls leave behind (history, notes, relationships, review updates, to-dos). One lock guards all.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "support/fake_voro_service.h"

namespace voro::testing::demo {

// One call. `summary` is set once the call is finalised (ready).
struct DemoCall {
  std::string id;
  nlohmann::json title;
  nlohmann::json contact_id;
  std::string platform;
  std::string state = "awaiting_consent";
  std::string started_at;
  nlohmann::json duration_seconds;
  nlohmann::json failure_reason;
  std::string summary;
  nlohmann::json findings = nlohmann::json::object();  // the summary payload's objectives, objections, ...
  std::string notes_markdown;
  nlohmann::json participants = nlohmann::json::array();
};

// A proposed record change from a finished call, waiting in the review queue until applied or dismissed.
struct ProposedUpdate {
  std::string id;
  std::string call_id;
  std::string kind;
  std::string summary;
  std::string status = "proposed";
};

struct DemoAction {
  std::string id;
  std::string call_id;  // empty for a to-do added by hand
  std::string title;
  std::string due_at;
  bool completed = false;
};

struct CallData {
  std::mutex mutex;
  std::map<std::string, DemoCall> calls;
  std::vector<ProposedUpdate> updates;
  std::vector<DemoAction> actions;
};

inline constexpr std::string_view kDemoPastCallId = "demo-call-discovery";

// Adds the past discovery call with Jane Doe, two days before `clock`'s now: ready, with its notes, participants,
// one proposed update and one open to-do.
void seed_past_call(CallData& data, const Clock& clock);

// The call's JSON as the detail, the history and the registration answers carry it.
nlohmann::json call_json(const DemoCall& call);

// The id of something said or noted during a call, the same wherever it is read: the call's id with its first four
// bytes set to `number` (the stream speaks UUIDs); a call whose id is no UUID (the seeded past call) never streams,
// and its items are named after it.
std::string call_item_id(std::string_view call_id, std::uint32_t number);

// The call's two spoken lines, as its detail, its transcript segments and its stream carry them: one id per line,
// so a page that merges a loaded transcript with what the stream says shows each line once.
nlohmann::json spoken_lines(std::string_view call_id);

// The extraction's summary of a ready call: its text, its next step and its findings; null before.
nlohmann::json summary_json(const DemoCall& call);

// What finished calls leave behind: the history, a call's notes, insights, relationships and transcript segments,
// the review queue and its updates, the to-dos, and the CRM's call log.
void install_call_record_routes(FakeVoroService& service, const std::shared_ptr<CallData>& data);

}  // namespace voro::testing::demo
