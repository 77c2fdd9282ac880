#include "memory/memory_requests.h"

#include <utility>

#include "client/url_encode.h"

namespace voro::memory {

using client::Auth;
namespace records = protocol::memory;

Reply<records::ContactProfileSnapshot> contact_profile(client::VoroClient& client, std::string contact_id) {
  co_return co_await client.memory_profile(std::move(contact_id));
}

Reply<records::CompanyProfileSnapshot> company_profile(client::VoroClient& client, std::string company_id) {
  std::string path = client::route("/v1/memory/companies/{}/profile", company_id);
  co_return co_await client.get_json<records::CompanyProfileSnapshot>(std::move(path), Auth::Bearer);
}

Reply<protocol::wiki_draft::WikiBriefingDeal> deal_profile(client::VoroClient& client, std::string deal_id) {
  co_return co_await client.memory_deal_profile(std::move(deal_id));
}

Reply<records::ContactDossierResponse> contact_dossier(client::VoroClient& client, std::string contact_id) {
  std::string path = client::route("/v1/memory/contacts/{}/dossier", contact_id);
  co_return co_await client.get_json<records::ContactDossierResponse>(std::move(path), Auth::Bearer);
}

Reply<records::MemoryTimelineResponse> contact_timeline(client::VoroClient& client, std::string contact_id) {
  std::string path = client::route("/v1/memory/contacts/{}/timeline", contact_id);
  co_return co_await client.get_json<records::MemoryTimelineResponse>(std::move(path), Auth::Bearer);
}

Reply<records::ActivityResponse> contact_activity(client::VoroClient& client, std::string contact_id,
                                                  std::optional<std::int64_t> limit) {
  co_return co_await client.memory_activity(std::move(contact_id), limit.value_or(kDefaultActivityLimit));
}

Reply<records::ActivityResponse> company_activity(client::VoroClient& client, std::string company_id,
                                                  std::optional<std::int64_t> limit) {
  const std::int64_t count = limit.value_or(kDefaultActivityLimit);
  std::string path = client::route("/v1/memory/companies/{}/activity?limit={}", company_id, count);
  co_return co_await client.get_json<records::ActivityResponse>(std::move(path), Auth::Bearer);
}

Reply<records::ProfileChangesResponse> contact_changes(client::VoroClient& client, std::string contact_id,
                                                       std::string since_checkpoint) {
  co_return co_await client.memory_contact_changes(std::move(contact_id), std::move(since_checkpoint));
}

Reply<records::ProfileChangesResponse> handoff_changes(client::VoroClient& client, std::string handoff_id) {
  std::string path = client::route("/v1/handoffs/{}/changes", handoff_id);
  co_return co_await client.get_json<records::ProfileChangesResponse>(std::move(path), Auth::Bearer);
}

Reply<nlohmann::json> profile_markdown(client::VoroClient& client, std::string contact_id) {
  std::string path = client::route("/v1/memory/contacts/{}/profile-markdown", contact_id);
  co_return co_await client.get_json<nlohmann::json>(std::move(path), Auth::Bearer);
}

Reply<void> save_profile_markdown(client::VoroClient& client, std::string contact_id, std::string markdown) {
  co_return co_await client.memory_save_profile_markdown(std::move(contact_id), std::move(markdown));
}

Reply<void> save_wiki_fact(client::VoroClient& client, std::string contact_id, std::string fact_key,
                           std::string value, std::optional<std::string> provenance) {
  co_return co_await client.save_wiki_fact(std::move(contact_id), std::move(fact_key), std::move(value),
                                           std::move(provenance));
}

}  // namespace voro::memory
