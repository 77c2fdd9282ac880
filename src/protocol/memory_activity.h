#pragma once
// The activity timeline of a contact or a company (GET /v1/memory/{contacts|companies}/{id}/activity?limit=N):
// the service's events in its own order, each a variant told apart by the key "type". The kinds, statuses and
// directions inside the entries are the service's texts and are carried, not interpreted.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "protocol/json/descriptor.h"

namespace voro::protocol::memory {

// Who caused a fact or a mutation.
struct ActivityActor {
  std::optional<std::string> user_id;
  std::string name;
  std::string kind;
};
const json::RecordDesc& describe(json::Tag<ActivityActor>);

struct Fact {
  std::string id;
  std::string at;
  std::string fact_key;
  std::string value;
  std::string source_label;
  std::optional<ActivityActor> actor;
};
const json::RecordDesc& describe(json::Tag<Fact>);

struct EmailThread {
  std::string id;
  std::string at;
  std::string subject;
  std::string snippet;
};
const json::RecordDesc& describe(json::Tag<EmailThread>);

struct EmailMessage {
  std::string id;
  std::string at;
  std::string direction;
  std::string subject;
  std::string source_ref;
};
const json::RecordDesc& describe(json::Tag<EmailMessage>);

struct CalendarEvent {
  std::string id;
  std::string at;
  std::string title;
  std::string status;
  std::string source_ref;
};
const json::RecordDesc& describe(json::Tag<CalendarEvent>);

// The optional texts of a call are written as null when none, and the array form needs their elements.
struct Call {
  std::string id;
  std::string at;
  std::optional<std::string> title;
  std::optional<std::string> summary;
  std::optional<std::string> outcome;
};
const json::RecordDesc& describe(json::Tag<Call>);

struct Task {
  std::string id;
  std::string at;
  std::string action_type;
  std::optional<std::string> note;  // written as null when none
  bool completed = false;
};
const json::RecordDesc& describe(json::Tag<Task>);

struct Note {
  std::string id;
  std::string at;
  std::string category;
  std::string note;
  std::string call_id;
};
const json::RecordDesc& describe(json::Tag<Note>);

struct Mutation {
  std::string id;
  std::string at;
  std::string kind;
  std::string summary;
  std::optional<ActivityActor> actor;
};
const json::RecordDesc& describe(json::Tag<Mutation>);

struct Handoff {
  std::string id;
  std::string at;
  std::string handoff_type;
  std::string status;
  std::string from_user_id;
  std::string to_user_id;
};
const json::RecordDesc& describe(json::Tag<Handoff>);

struct Checkpoint {
  std::string id;
  std::string at;
  std::string checkpoint_type;
  std::optional<std::string> ref_type;  // written as null when none
};
const json::RecordDesc& describe(json::Tag<Checkpoint>);

// One event of the timeline. An entry of a kind not listed here fails the whole timeline.
struct ActivityEntry
    : std::variant<Fact, EmailThread, EmailMessage, CalendarEvent, Call, Task, Note, Mutation, Handoff, Checkpoint> {
  using variant::variant;
};
const json::UnionDesc& describe(json::Tag<ActivityEntry>);

struct ActivityResponse {
  std::string subject_type;
  std::string subject_id;
  std::vector<ActivityEntry> entries;
};
const json::RecordDesc& describe(json::Tag<ActivityResponse>);

}  // namespace voro::protocol::memory
