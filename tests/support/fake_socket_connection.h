#pragma once
// Starts the service side of an accepted WebSocket on the loopback server's thread (used by FakeVoroService).

#include <memory>
#include <optional>

#include "net/loopback_upgrade.h"
#include "support/fake_socket.h"

namespace voro::testing {

// With `refusal`, answers the upgrade request with that HTTP response instead of accepting it.
void start_socket_connection(net::UpgradeRequest&& upgrade, const std::shared_ptr<FakeSocket>& socket,
                             SocketBehaviour behaviour, std::optional<net::ServerResponse> refusal);

}  // namespace voro::testing
