#include "protocol/contact_dossier.h"

#include "protocol/json/record.h"

namespace voro::protocol::memory {

const json::RecordDesc& describe(json::Tag<ContactDossierBrief>) {
  static const json::RecordDesc desc = json::record<ContactDossierBrief>("ContactDossierBrief", {
      json::required<&ContactDossierBrief::contact_id>("contact_id"),
      json::required<&ContactDossierBrief::name>("name"),
      json::optional<&ContactDossierBrief::title>("title"),
      json::optional<&ContactDossierBrief::company_name>("company_name"),
      json::required<&ContactDossierBrief::deal_stage>("deal_stage"),
      json::required<&ContactDossierBrief::deal_stage_label>("deal_stage_label"),
      json::required<&ContactDossierBrief::summary>("summary"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<ContactDossierLiveItem>) {
  static const json::RecordDesc desc = json::record<ContactDossierLiveItem>("ContactDossierLiveItem", {
      json::required<&ContactDossierLiveItem::id>("id"),
      json::required<&ContactDossierLiveItem::text>("text"),
      json::optional<&ContactDossierLiveItem::fact_key>("fact_key"),
      json::optional<&ContactDossierLiveItem::source_type>("source_type"),
      json::optional<&ContactDossierLiveItem::source_ref>("source_ref"),
      json::optional<&ContactDossierLiveItem::source_label>("source_label"),
      json::optional<&ContactDossierLiveItem::source_at>("source_at"),
      json::optional<&ContactDossierLiveItem::speaker>("speaker"),
      json::optional<&ContactDossierLiveItem::confidence>("confidence"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<ContactDossierLiveState>) {
  static const json::RecordDesc desc = json::record<ContactDossierLiveState>("ContactDossierLiveState", {
      json::defaulted<&ContactDossierLiveState::goals>("goals"),
      json::defaulted<&ContactDossierLiveState::pains>("pains"),
      json::defaulted<&ContactDossierLiveState::stakeholders>("stakeholders"),
      json::defaulted<&ContactDossierLiveState::objections>("objections"),
      json::defaulted<&ContactDossierLiveState::commitments>("commitments"),
      json::defaulted<&ContactDossierLiveState::rapport>("rapport"),
      json::defaulted<&ContactDossierLiveState::questions>("questions"),
      json::defaulted<&ContactDossierLiveState::decisions>("decisions"),
      json::defaulted<&ContactDossierLiveState::preferences>("preferences"),
      json::defaulted<&ContactDossierLiveState::risks>("risks"),
      json::defaulted<&ContactDossierLiveState::next_steps>("next_steps"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<ContactDossierJournalChip>) {
  static const json::RecordDesc desc = json::record<ContactDossierJournalChip>("ContactDossierJournalChip", {
      json::required<&ContactDossierJournalChip::category>("category"),
      json::required<&ContactDossierJournalChip::label>("label"),
      json::required<&ContactDossierJournalChip::text>("text"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<ContactDossierJournalEntry>) {
  static const json::RecordDesc desc = json::record<ContactDossierJournalEntry>("ContactDossierJournalEntry", {
      json::required<&ContactDossierJournalEntry::id>("id"),
      json::required<&ContactDossierJournalEntry::kind>("kind"),
      json::required<&ContactDossierJournalEntry::at>("at"),
      json::optional<&ContactDossierJournalEntry::direction>("direction"),
      json::optional<&ContactDossierJournalEntry::title>("title"),
      json::optional<&ContactDossierJournalEntry::duration_seconds>("duration_seconds"),
      json::optional<&ContactDossierJournalEntry::summary>("summary"),
      json::optional<&ContactDossierJournalEntry::source_ref>("source_ref"),
      json::optional<&ContactDossierJournalEntry::status>("status"),
      json::defaulted<&ContactDossierJournalEntry::chips>("chips"),
      json::defaulted<&ContactDossierJournalEntry::insights>("insights"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<ContactDossierResponse>) {
  static const json::RecordDesc desc = json::record<ContactDossierResponse>("ContactDossierResponse", {
      json::required<&ContactDossierResponse::brief>("brief"),
      json::required<&ContactDossierResponse::live_state>("live_state"),
      json::defaulted<&ContactDossierResponse::journal>("journal"),
  });
  return desc;
}

}  // namespace voro::protocol::memory
