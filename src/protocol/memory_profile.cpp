#include "protocol/memory_profile.h"

#include "protocol/json/record.h"

namespace voro::protocol::memory {

const json::EnumDesc& describe(json::Tag<MemoryFactPolarity>) {
  static const json::EnumDesc desc = json::enumeration<MemoryFactPolarity>({"positive", "neutral", "negative"});
  return desc;
}

const json::RecordDesc& describe(json::Tag<ContactProfileFact>) {
  static const json::RecordDesc desc = json::record<ContactProfileFact>("ContactProfileFact", {
      json::required<&ContactProfileFact::fact_key>("fact_key"),
      json::required<&ContactProfileFact::value>("value"),
      json::optional<&ContactProfileFact::polarity>("polarity"),
      json::required<&ContactProfileFact::source_label>("source_label"),
      json::required<&ContactProfileFact::source_at>("source_at"),
      json::required<&ContactProfileFact::confidence>("confidence"),
      json::optional<&ContactProfileFact::event_date>("event_date"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<ContactProfileDeal>) {
  static const json::RecordDesc desc = json::record<ContactProfileDeal>("ContactProfileDeal", {
      json::required<&ContactProfileDeal::id>("id"),
      json::required<&ContactProfileDeal::name>("name"),
      json::required<&ContactProfileDeal::stage>("stage"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<CompanyProfileContact>) {
  static const json::RecordDesc desc = json::record<CompanyProfileContact>("CompanyProfileContact", {
      json::required<&CompanyProfileContact::id>("id"),
      json::required<&CompanyProfileContact::name>("name"),
      json::optional<&CompanyProfileContact::title>("title").null_when_none().needs_element(),
      json::required<&CompanyProfileContact::stage>("stage"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<ContactProfileSnapshot>) {
  static const json::RecordDesc desc = json::record<ContactProfileSnapshot>("ContactProfileSnapshot", {
      json::required<&ContactProfileSnapshot::version>("version"),
      json::required<&ContactProfileSnapshot::contact_id>("contact_id"),
      json::required<&ContactProfileSnapshot::headline>("headline"),
      json::defaulted<&ContactProfileSnapshot::facts>("facts"),
      json::defaulted<&ContactProfileSnapshot::open_tasks>("open_tasks"),
      json::defaulted<&ContactProfileSnapshot::active_deals>("active_deals"),
      json::required<&ContactProfileSnapshot::last_touch_at>("last_touch_at"),
      json::required<&ContactProfileSnapshot::updated_at>("updated_at"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<CompanyProfileSnapshot>) {
  static const json::RecordDesc desc = json::record<CompanyProfileSnapshot>("CompanyProfileSnapshot", {
      json::required<&CompanyProfileSnapshot::version>("version"),
      json::required<&CompanyProfileSnapshot::company_id>("company_id"),
      json::required<&CompanyProfileSnapshot::company_name>("company_name"),
      json::required<&CompanyProfileSnapshot::headline>("headline"),
      json::defaulted<&CompanyProfileSnapshot::facts>("facts"),
      json::defaulted<&CompanyProfileSnapshot::contacts>("contacts"),
      json::defaulted<&CompanyProfileSnapshot::open_tasks>("open_tasks"),
      json::defaulted<&CompanyProfileSnapshot::active_deals>("active_deals"),
      json::required<&CompanyProfileSnapshot::last_touch_at>("last_touch_at"),
      json::required<&CompanyProfileSnapshot::updated_at>("updated_at"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<DealProfileResponse>) {
  static const json::RecordDesc desc = json::record<DealProfileResponse>("DealProfileResponse", {
      json::required<&DealProfileResponse::profile>("profile"),
  });
  return desc;
}

}  // namespace voro::protocol::memory
