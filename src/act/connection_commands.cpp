#include "act/connection_commands.h"

#include <string>
#include <utility>
#include <vector>

#include "ask/gateway.h"
#include "client/voro_client.h"
#include "protocol/composio.h"

namespace voro::act {
namespace {

using Connections = std::vector<protocol::ComposioConnection>;

ipc::Task<Result<Connections, std::string>> list_connections(ask::GatewayHandle& gateway) {
  auto lookup = gateway.client_for_request();
  auto client = co_await std::move(lookup);
  if (!client) co_return err(client.error().text());
  auto listing = client->composio_connections();
  auto listed = co_await std::move(listing);
  if (!listed) co_return err(listed.error().text());
  co_return std::move(listed->connections);
}

ipc::Task<Result<Connections, std::string>> disconnect(ask::GatewayHandle& gateway, std::string connection_id) {
  auto lookup = gateway.client_for_request();
  auto client = co_await std::move(lookup);
  if (!client) co_return err(client.error().text());
  auto removing = client->composio_disconnect(protocol::ComposioDisconnectRequest{std::move(connection_id)});
  auto removed = co_await std::move(removing);
  if (!removed) co_return err(removed.error().text());
  co_return std::move(removed->connections);
}

}  // namespace

void register_connection_commands(ipc::Dispatcher& commands) {
  commands.async(
      "voro_composio_connections", [](ask::GatewayHandle& gateway) { return list_connections(gateway); },
      ipc::state<ask::GatewayHandle>("gateway"));
  commands.async(
      "voro_composio_disconnect",
      [](ask::GatewayHandle& gateway, std::string id) { return disconnect(gateway, std::move(id)); },
      ipc::state<ask::GatewayHandle>("gateway"), ipc::arg<std::string>("connectionId"));
}

}  // namespace voro::act
