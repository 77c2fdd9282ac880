#include "act/connection_commands.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "act/composio_callback.h"
#include "ask/gateway.h"
#include "base/log.h"
#include "client/voro_client.h"
#include "protocol/composio.h"

namespace voro::act {
namespace {

using Connections = std::vector<protocol::ComposioConnection>;

// What became of the browser a connect flow opened, heard on the desktop's thread while the flow waits.
class BrowserOutcome {
 public:
  void fail(std::string failure) {
    {
      std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::move(failure);
    }
    stop.cancel();
  }
  std::optional<std::string> failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
  }

  net::CancelSource stop;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> failure_;
};

constexpr std::string_view kConnectionCommandsLogTarget = "voro_desktop_lib::act";

// The user hears what failed and what to do; the system's reason goes to the log.
std::string callback_port_unavailable(std::uint16_t port, const std::string& reason) {
  log::warn(kConnectionCommandsLogTarget, "could not listen for the connection's callback",
            {{"port", port}, {"error", reason}});
  return fmt::format(
      "Voro could not wait for the browser: port {} on this computer is in use, perhaps by a connection still "
      "open in another window. Finish or close it, then try again.",
      port);
}

ipc::Task<Result<Connections, std::string>> list_connections(ask::GatewayHandle& gateway) {
  auto lookup = gateway.client_for_request();
  auto client = co_await std::move(lookup);
  if (!client) co_return err(client.error().text());
  auto listing = client->composio_connections();
  auto listed = co_await std::move(listing);
  if (!listed) co_return err(listed.error().text());
  co_return std::move(listed->connections);
}

// The callback port is bound before the service is asked, so a second flow fails at once (the port is held) and
// the first goes on undisturbed.
ipc::Task<Result<Connections, std::string>> connect(ipc::App& app, ask::GatewayHandle& gateway,
                                                    net::Runtime& runtime, std::uint16_t callback_port,
                                                    std::string provider) {
  auto lookup = gateway.client_for_request();
  auto client = co_await std::move(lookup);
  if (!client) co_return err(client.error().text());
  auto bound = net::OneShotListener::bind(co_await boost::asio::this_coro::executor, callback_port);
  if (!bound) co_return err(callback_port_unavailable(callback_port, bound.error()));
  const std::unique_ptr<net::OneShotListener> listener = std::move(*bound);
  const auto port = listener->port();
  if (!port) co_return err(callback_port_unavailable(callback_port, port.error()));
  auto beginning = client->composio_connect_begin(
      protocol::ComposioConnectBeginRequest{provider, composio_redirect_uri(*port)});
  auto begun = co_await std::move(beginning);
  if (!begun) co_return err(begun.error().text());
  const auto desktop = app.desktop.get();
  if (!desktop) co_return err(std::string("no desktop session"));
  // A browser that could not start fails only after its launch: its error ends the wait for a callback that
  // cannot come, so the user can try again at once.
  const auto browser = std::make_shared<BrowserOutcome>();
  auto opened = desktop->open_url(begun->redirect_url, [browser](std::string failure) {
    browser->fail(std::move(failure));
  });
  if (!opened) co_return err(std::move(opened.error()));
  auto waiting = wait_for_composio_callback(runtime, *listener, std::move(provider), browser->stop.token());
  if (auto came_back = co_await std::move(waiting); !came_back) {
    co_return err(browser->failure().value_or(std::move(came_back.error())));
  }
  auto syncing = client->composio_connect_sync();
  auto synced = co_await std::move(syncing);
  if (!synced) co_return err(synced.error().text());
  co_return std::move(synced->connections);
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

void register_connection_commands(ipc::Dispatcher& commands, net::Runtime& runtime, std::uint16_t callback_port) {
  commands.async(
      "voro_composio_connect",
      [&runtime, callback_port](ipc::App& app, ask::GatewayHandle& gateway, std::string provider) {
        return connect(app, gateway, runtime, callback_port, std::move(provider));
      },
      ipc::app_handle(), ipc::state<ask::GatewayHandle>("gateway"), ipc::arg<std::string>("provider"));
  commands.async(
      "voro_composio_connections", [](ask::GatewayHandle& gateway) { return list_connections(gateway); },
      ipc::state<ask::GatewayHandle>("gateway"));
  commands.async(
      "voro_composio_disconnect",
      [](ask::GatewayHandle& gateway, std::string id) { return disconnect(gateway, std::move(id)); },
      ipc::state<ask::GatewayHandle>("gateway"), ipc::arg<std::string>("connectionId"));
}

}  // namespace voro::act
