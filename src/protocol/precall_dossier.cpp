#include "protocol/precall_dossier.h"

#include "protocol/json/record.h"

namespace voro::protocol::precall {

const json::RecordDesc& describe(json::Tag<PrecallDossierRequest>) {
  static const json::RecordDesc desc = json::record<PrecallDossierRequest>("PrecallDossierRequest", {
      json::optional<&PrecallDossierRequest::event_id>("eventId"),
      json::defaulted<&PrecallDossierRequest::attendee_emails>("attendeeEmails"),
      json::required<&PrecallDossierRequest::tz_offset_minutes>("tzOffsetMinutes"),
  });
  return desc;
}

const json::EnumDesc& describe(json::Tag<DossierAnchorKind>) {
  static const json::EnumDesc desc =
      json::enumeration<DossierAnchorKind>({"upcomingMeeting", "pastMeeting", "emailContact"});
  return desc;
}

const json::EnumDesc& describe(json::Tag<Confidence>) {
  static const json::EnumDesc desc = json::enumeration<Confidence>({"confirmed", "likely"});
  return desc;
}

const json::EnumDesc& describe(json::Tag<ThreadDirection>) {
  static const json::EnumDesc desc = json::enumeration<ThreadDirection>({"fromThem", "fromYou"});
  return desc;
}

const json::EnumDesc& describe(json::Tag<WaitingParty>) {
  static const json::EnumDesc desc = json::enumeration<WaitingParty>({"you", "them"});
  return desc;
}

const json::RecordDesc& describe(json::Tag<DossierMeeting>) {
  static const json::RecordDesc desc = json::record<DossierMeeting>("DossierMeeting", {
      json::required<&DossierMeeting::id>("id"),
      json::required<&DossierMeeting::title>("title"),
      json::required<&DossierMeeting::start_ms>("startMs"),
      json::required<&DossierMeeting::end_ms>("endMs"),
      json::optional<&DossierMeeting::location>("location"),
      json::optional<&DossierMeeting::meeting_url>("meetingUrl"),
      json::optional<&DossierMeeting::description>("description"),
      json::defaulted<&DossierMeeting::attendees>("attendees"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<DossierFact>) {
  static const json::RecordDesc desc = json::record<DossierFact>("DossierFact", {
      json::required<&DossierFact::fact_key>("factKey"),
      json::required<&DossierFact::value>("value"),
      json::required<&DossierFact::category>("category"),
      json::required<&DossierFact::source_label>("sourceLabel"),
      json::required<&DossierFact::source_at>("sourceAt"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<DossierSource>) {
  static const json::RecordDesc desc = json::record<DossierSource>("DossierSource", {
      json::required<&DossierSource::label>("label"),
      json::required<&DossierSource::confidence>("confidence"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<DossierThread>) {
  static const json::RecordDesc desc = json::record<DossierThread>("DossierThread", {
      json::required<&DossierThread::subject>("subject"),
      json::required<&DossierThread::last_ts_ms>("lastTsMs"),
      json::required<&DossierThread::direction>("direction"),
      json::required<&DossierThread::gist>("gist"),
      json::defaulted<&DossierThread::open_loop>("openLoop"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<WaitingOn>) {
  static const json::RecordDesc desc = json::record<WaitingOn>("WaitingOn", {
      json::required<&WaitingOn::who>("who"),
      json::required<&WaitingOn::ask>("ask"),
      json::required<&WaitingOn::since_ts_ms>("sinceTsMs"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<DossierPerson>) {
  static const json::RecordDesc desc = json::record<DossierPerson>("DossierPerson", {
      json::required<&DossierPerson::name>("name"),
      json::optional<&DossierPerson::title>("title"),
      json::optional<&DossierPerson::company>("company"),
      json::optional<&DossierPerson::company_blurb>("companyBlurb"),
      json::optional<&DossierPerson::linkedin_url>("linkedinUrl"),
      json::defaulted<&DossierPerson::sources>("sources"),
      json::defaulted<&DossierPerson::threads>("threads"),
      json::optional<&DossierPerson::waiting_on>("waitingOn"),
      json::optional<&DossierPerson::opener>("opener"),
      json::defaulted<&DossierPerson::in_crm>("inCrm"),
      json::optional<&DossierPerson::contact_id>("contactId"),
      json::optional<&DossierPerson::contact_proposal_id>("contactProposalId"),
      json::optional<&DossierPerson::last_call_snippet>("lastCallSnippet"),
      json::defaulted<&DossierPerson::remembered_facts>("rememberedFacts"),
      json::optional<&DossierPerson::relationship_thread>("relationshipThread"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<MeetingBrief>) {
  static const json::RecordDesc desc = json::record<MeetingBrief>("MeetingBrief", {
      json::required<&MeetingBrief::priority>("priority"),
      json::defaulted<&MeetingBrief::questions>("questions"),
      json::optional<&MeetingBrief::person_summary>("personSummary"),
      json::optional<&MeetingBrief::company_summary>("companySummary"),
      json::defaulted<&MeetingBrief::competitors>("competitors"),
      json::defaulted<&MeetingBrief::sources>("sources"),
      json::required<&MeetingBrief::confidence>("confidence"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<PrecallDossierResponse>) {
  static const json::RecordDesc desc = json::record<PrecallDossierResponse>("PrecallDossierResponse", {
      json::required<&PrecallDossierResponse::meeting>("meeting"),
      json::defaulted<&PrecallDossierResponse::people>("people"),
      json::defaulted<&PrecallDossierResponse::degraded_reasons>("degradedReasons"),
      json::optional<&PrecallDossierResponse::anchor_kind>("anchorKind"),
      json::optional<&PrecallDossierResponse::objective>("objective"),
      json::optional<&PrecallDossierResponse::brief>("brief"),
  });
  return desc;
}

}  // namespace voro::protocol::precall
