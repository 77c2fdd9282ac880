#include "memory/memory_commands.h"

#include <cstdint>
#include <optional>
#include <type_traits>
#include <string>
#include <utility>

#include "ask/gateway.h"
#include "memory/memory_requests.h"

namespace voro::memory {
namespace {

using ask::GatewayHandle;
using client::VoroClient;

template <class T>
struct ReplyValue;
template <class T>
struct ReplyValue<Reply<T>> {
  using type = T;
};

// The frame every command shares: the gateway's client, one request through it, the client error as its text.
// `request` makes the request's task from the client, which lives in this frame until the task ends.
template <class Request, class T = typename ReplyValue<std::invoke_result_t<Request&, VoroClient&>>::type>
ipc::Task<Result<T, std::string>> through_gateway(GatewayHandle& gateway, Request request) {
  auto lookup = gateway.client_for_request();
  auto client = co_await std::move(lookup);
  if (!client) co_return err(client.error().text());
  auto sent = request(*client);
  auto answer = co_await std::move(sent);
  if (!answer) co_return err(answer.error().text());
  if constexpr (std::is_void_v<T>) {
    co_return Result<void, std::string>{};
  } else {
    co_return std::move(*answer);
  }
}

// A command of one text argument, read under `key`, whose request is `send`.
template <class Send>
void one_id_command(ipc::Dispatcher& commands, std::string_view name, std::string_view key, Send send) {
  commands.async(
      name,
      [send](GatewayHandle& gateway, std::string id) {
        return through_gateway(gateway, [send, id = std::move(id)](VoroClient& client) { return send(client, id); });
      },
      ipc::state<GatewayHandle>("gateway"), ipc::arg<std::string>(key));
}

}  // namespace

void register_memory_commands(ipc::Dispatcher& commands) {
  one_id_command(commands, "memory_profile", "contactId", contact_profile);
  one_id_command(commands, "memory_company_profile", "companyId", company_profile);
  one_id_command(commands, "memory_deal_profile", "dealId", deal_profile);
  one_id_command(commands, "memory_contact_dossier", "contactId", contact_dossier);
  one_id_command(commands, "memory_timeline", "contactId", contact_timeline);
  one_id_command(commands, "handoff_changes", "handoffId", handoff_changes);
  one_id_command(commands, "memory_profile_markdown", "contactId", profile_markdown);

  commands.async(
      "memory_activity",
      [](GatewayHandle& gateway, std::string id, std::optional<std::int64_t> limit) {
        return through_gateway(gateway, [id = std::move(id), limit](VoroClient& client) {
          return contact_activity(client, id, limit);
        });
      },
      ipc::state<GatewayHandle>("gateway"), ipc::arg<std::string>("contactId"),
      ipc::optional_arg<std::int64_t>("limit"));
  commands.async(
      "memory_company_activity",
      [](GatewayHandle& gateway, std::string id, std::optional<std::int64_t> limit) {
        return through_gateway(gateway, [id = std::move(id), limit](VoroClient& client) {
          return company_activity(client, id, limit);
        });
      },
      ipc::state<GatewayHandle>("gateway"), ipc::arg<std::string>("companyId"),
      ipc::optional_arg<std::int64_t>("limit"));
  commands.async(
      "memory_contact_changes",
      [](GatewayHandle& gateway, std::string id, std::string checkpoint) {
        return through_gateway(gateway, [id = std::move(id), checkpoint = std::move(checkpoint)](VoroClient& client) {
          return contact_changes(client, id, checkpoint);
        });
      },
      ipc::state<GatewayHandle>("gateway"), ipc::arg<std::string>("contactId"),
      ipc::arg<std::string>("sinceCheckpoint"));
  commands.async(
      "memory_save_profile_markdown",
      [](GatewayHandle& gateway, std::string id, std::string markdown) {
        return through_gateway(gateway, [id = std::move(id), markdown = std::move(markdown)](VoroClient& client) {
          return save_profile_markdown(client, id, markdown);
        });
      },
      ipc::state<GatewayHandle>("gateway"), ipc::arg<std::string>("contactId"), ipc::arg<std::string>("markdown"));
  commands.async(
      "memory_save_wiki_fact",
      [](GatewayHandle& gateway, std::string id, std::string fact_key, std::string value,
         std::optional<std::string> provenance) {
        return through_gateway(gateway, [id = std::move(id), fact_key = std::move(fact_key), value = std::move(value),
                                         provenance = std::move(provenance)](VoroClient& client) {
          return save_wiki_fact(client, id, fact_key, value, provenance);
        });
      },
      ipc::state<GatewayHandle>("gateway"), ipc::arg<std::string>("contactId"), ipc::arg<std::string>("factKey"),
      ipc::arg<std::string>("value"), ipc::optional_arg<std::string>("provenance"));
}

}  // namespace voro::memory
