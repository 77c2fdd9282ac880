#include "protocol/memory_activity.h"

#include "protocol/json/record.h"

namespace voro::protocol::memory {

const json::RecordDesc& describe(json::Tag<ActivityActor>) {
  static const json::RecordDesc desc = json::record<ActivityActor>("ActivityActor", {
      json::optional<&ActivityActor::user_id>("user_id"),
      json::required<&ActivityActor::name>("name"),
      json::required<&ActivityActor::kind>("kind"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<Fact>) {
  static const json::RecordDesc desc = json::record<Fact>("Fact", {
      json::required<&Fact::id>("id"),
      json::required<&Fact::at>("at"),
      json::required<&Fact::fact_key>("fact_key"),
      json::required<&Fact::value>("value"),
      json::required<&Fact::source_label>("source_label"),
      json::optional<&Fact::actor>("actor"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<EmailThread>) {
  static const json::RecordDesc desc = json::record<EmailThread>("EmailThread", {
      json::required<&EmailThread::id>("id"),
      json::required<&EmailThread::at>("at"),
      json::required<&EmailThread::subject>("subject"),
      json::required<&EmailThread::snippet>("snippet"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<EmailMessage>) {
  static const json::RecordDesc desc = json::record<EmailMessage>("EmailMessage", {
      json::required<&EmailMessage::id>("id"),
      json::required<&EmailMessage::at>("at"),
      json::required<&EmailMessage::direction>("direction"),
      json::required<&EmailMessage::subject>("subject"),
      json::required<&EmailMessage::source_ref>("source_ref"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<CalendarEvent>) {
  static const json::RecordDesc desc = json::record<CalendarEvent>("CalendarEvent", {
      json::required<&CalendarEvent::id>("id"),
      json::required<&CalendarEvent::at>("at"),
      json::required<&CalendarEvent::title>("title"),
      json::required<&CalendarEvent::status>("status"),
      json::required<&CalendarEvent::source_ref>("source_ref"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<Call>) {
  static const json::RecordDesc desc = json::record<Call>("Call", {
      json::required<&Call::id>("id"),
      json::required<&Call::at>("at"),
      json::optional<&Call::title>("title").null_when_none().needs_element(),
      json::optional<&Call::summary>("summary").null_when_none().needs_element(),
      json::optional<&Call::outcome>("outcome").null_when_none().needs_element(),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<Task>) {
  static const json::RecordDesc desc = json::record<Task>("Task", {
      json::required<&Task::id>("id"),
      json::required<&Task::at>("at"),
      json::required<&Task::action_type>("action_type"),
      json::optional<&Task::note>("note").null_when_none().needs_element(),
      json::required<&Task::completed>("completed"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<Note>) {
  static const json::RecordDesc desc = json::record<Note>("Note", {
      json::required<&Note::id>("id"),
      json::required<&Note::at>("at"),
      json::required<&Note::category>("category"),
      json::required<&Note::note>("note"),
      json::required<&Note::call_id>("call_id"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<Mutation>) {
  static const json::RecordDesc desc = json::record<Mutation>("Mutation", {
      json::required<&Mutation::id>("id"),
      json::required<&Mutation::at>("at"),
      json::required<&Mutation::kind>("kind"),
      json::required<&Mutation::summary>("summary"),
      json::optional<&Mutation::actor>("actor"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<Handoff>) {
  static const json::RecordDesc desc = json::record<Handoff>("Handoff", {
      json::required<&Handoff::id>("id"),
      json::required<&Handoff::at>("at"),
      json::required<&Handoff::handoff_type>("handoff_type"),
      json::required<&Handoff::status>("status"),
      json::required<&Handoff::from_user_id>("from_user_id"),
      json::required<&Handoff::to_user_id>("to_user_id"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<Checkpoint>) {
  static const json::RecordDesc desc = json::record<Checkpoint>("Checkpoint", {
      json::required<&Checkpoint::id>("id"),
      json::required<&Checkpoint::at>("at"),
      json::required<&Checkpoint::checkpoint_type>("checkpoint_type"),
      json::optional<&Checkpoint::ref_type>("ref_type").null_when_none().needs_element(),
  });
  return desc;
}

const json::UnionDesc& describe(json::Tag<ActivityEntry>) {
  static const json::UnionDesc desc = json::tagged_union<ActivityEntry>("ActivityEntry", "type", {
      {"fact"}, {"email_thread"}, {"email_message"}, {"calendar_event"}, {"call"},
      {"task"}, {"note"}, {"mutation"}, {"handoff"}, {"checkpoint"},
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<ActivityResponse>) {
  static const json::RecordDesc desc = json::record<ActivityResponse>("ActivityResponse", {
      json::required<&ActivityResponse::subject_type>("subject_type"),
      json::required<&ActivityResponse::subject_id>("subject_id"),
      json::defaulted<&ActivityResponse::entries>("entries"),
  });
  return desc;
}

}  // namespace voro::protocol::memory
