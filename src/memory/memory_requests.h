#pragma once
// The account memory's requests to the Voro service, one per memory command: each formats its route (ids, the
// limit and the checkpoint through client::route), sends one authenticated request through the caller's client
// and decodes the answer into its record. Nothing is kept on the device.
//
//   auto dossier = co_await memory::contact_dossier(client, contact_id);   // Result<record, ClientError>

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "client/client_error.h"
#include "client/voro_client.h"
#include "net/runtime.h"
#include "protocol/contact_dossier.h"
#include "protocol/memory_activity.h"
#include "protocol/memory_profile.h"
#include "protocol/memory_timeline.h"
#include "protocol/profile_changes.h"
#include "protocol/wiki_briefing_deal.h"

namespace voro::memory {

template <class T>
using Reply = net::Task<Result<T, client::ClientError>>;

// The number of activity entries asked for when the caller names none.
inline constexpr std::int64_t kDefaultActivityLimit = 50;

Reply<protocol::memory::ContactProfileSnapshot> contact_profile(client::VoroClient& client, std::string contact_id);
Reply<protocol::memory::CompanyProfileSnapshot> company_profile(client::VoroClient& client, std::string company_id);
Reply<protocol::wiki_draft::WikiBriefingDeal> deal_profile(client::VoroClient& client, std::string deal_id);
Reply<protocol::memory::ContactDossierResponse> contact_dossier(client::VoroClient& client, std::string contact_id);
Reply<protocol::memory::MemoryTimelineResponse> contact_timeline(client::VoroClient& client, std::string contact_id);
// A limit of none asks for kDefaultActivityLimit; any given value is sent as it is, zero and negatives included.
Reply<protocol::memory::ActivityResponse> contact_activity(client::VoroClient& client, std::string contact_id,
                                                           std::optional<std::int64_t> limit);
Reply<protocol::memory::ActivityResponse> company_activity(client::VoroClient& client, std::string company_id,
                                                           std::optional<std::int64_t> limit);
Reply<protocol::memory::ProfileChangesResponse> contact_changes(client::VoroClient& client, std::string contact_id,
                                                                std::string since_checkpoint);
Reply<protocol::memory::ProfileChangesResponse> handoff_changes(client::VoroClient& client, std::string handoff_id);
// The answer as any JSON value, null included.
Reply<nlohmann::json> profile_markdown(client::VoroClient& client, std::string contact_id);
// The saves answer nothing; a 2xx answer without a body counts as saved.
Reply<void> save_profile_markdown(client::VoroClient& client, std::string contact_id, std::string markdown);
Reply<void> save_wiki_fact(client::VoroClient& client, std::string contact_id, std::string fact_key,
                           std::string value, std::optional<std::string> provenance);

}  // namespace voro::memory
