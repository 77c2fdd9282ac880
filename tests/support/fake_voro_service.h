#pragma once
// The local Voro service: a stand-in for the real service on 127.0.0.1, for service tests and for trying the
// program without an account (`voro-dev-service --port N`, then VORO_API_URL=http://127.0.0.1:N). It answers REST
// routes from scripted one-shot replies or from route handlers, records every request, and serves the call
// stream WebSocket (/v1/calls/{id}/stream) and the dictation WebSocket (/v1/dictation/stream).
//
//   voro::testing::FakeVoroService service;                         // listens on an ephemeral port
//   voro::testing::ScopedEnv api("VORO_API_URL", service.base_url());
//   service.route("GET", "/v1/teams/*", [](const auto& request) {   // "*" matches one path segment
//     return voro::net::ServerResponse::json(200, {{"id", "t1"}});
//   });
//   service.script_json("POST", "/auth/token/refresh", 401, {{"error", "expired"}});  // answered once, first
//   ... run the code under test ...
//   auto seen = service.requests_to("POST", "/auth/token/refresh");
//   EXPECT_EQ(seen.at(0).header("authorization"), std::nullopt);
//
// WebSockets need "authorization: Bearer <token>" (else the upgrade is refused with 401). A scripted reply for
// GET on a socket's path refuses the upgrade with that reply. Default behaviour, replaceable with on_socket():
// - call stream: {"type":"ping"} is answered {"type":"pong"}, {"type":"capture_unavailable","request_id":id}
//   with {"type":"capture_integrity_ack","request_id":id}, and {"type":"stop"} with a close frame;
// - dictation: {"type":"ready"} on open, {"type":"final","text":<dictation_final_text>} on {"type":"finish"},
//   a close frame on {"type":"cancel"}.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/loopback_server.h"
#include "support/fake_socket.h"

namespace voro::testing {

inline constexpr std::string_view kCallStreamPattern = "/v1/calls/*/stream";
inline constexpr std::string_view kDictationPath = "/v1/dictation/stream";

struct FakeServiceOptions {
  std::uint16_t port = 0;  // 0: an ephemeral port
  std::string dictation_final_text = "hello from the local voro service";
};

// The call stream's default behaviour (above), for scripts that add to it.
SocketBehaviour default_call_stream_behaviour();

using RouteHandler = std::function<net::ServerResponse(const net::ServerRequest&)>;

// True when `path` matches `pattern` segment by segment; "*" matches any one segment.
bool path_matches(std::string_view pattern, std::string_view path);

class FakeVoroService {
 public:
  // Throws std::runtime_error when it cannot listen.
  explicit FakeVoroService(FakeServiceOptions options = {});
  ~FakeVoroService();
  FakeVoroService(const FakeVoroService&) = delete;
  FakeVoroService& operator=(const FakeVoroService&) = delete;

  std::string base_url() const { return server_->base_url(); }
  std::uint16_t port() const { return server_->port(); }

  // Answers `method` on paths matching `pattern`; a later route for the same method and pattern replaces it.
  void route(std::string method, std::string pattern, RouteHandler handler);
  // One reply for the next `method` request on exactly `path` (query excluded); several queue up in order and
  // are used before any route.
  void script(std::string method, std::string path, net::ServerResponse reply);
  void script_json(std::string method, std::string path, std::uint16_t status, const nlohmann::json& body);
  // Replaces what the service does with WebSockets whose path matches `pattern`.
  void on_socket(std::string pattern, SocketBehaviour behaviour);

  std::vector<net::ServerRequest> requests() const;
  std::vector<net::ServerRequest> requests_to(std::string_view method, std::string_view path) const;
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds guard = kWaitGuard) const;

  // The WebSockets accepted so far, oldest first, and a wait for the index-th one.
  std::vector<std::shared_ptr<FakeSocket>> sockets() const;
  std::shared_ptr<FakeSocket> wait_for_socket(std::size_t index = 0,
                                              std::chrono::milliseconds guard = kWaitGuard) const;

  // Stops listening and ends every connection. The destructor does it too.
  void stop();

 private:
  struct Route {
    std::string method;
    std::string pattern;
    RouteHandler handler;
  };
  struct SocketRoute {
    std::string pattern;
    SocketBehaviour behaviour;
  };

  net::ServerResponse handle(const net::ServerRequest& request);
  void upgrade(net::UpgradeRequest&& upgrade);
  std::optional<net::ServerResponse> take_script(const std::string& method, const std::string& path);
  void install_defaults();

  FakeServiceOptions options_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Route> routes_;
  std::vector<SocketRoute> socket_routes_;
  std::map<std::pair<std::string, std::string>, std::deque<net::ServerResponse>> scripts_;
  std::vector<net::ServerRequest> requests_;
  std::vector<std::shared_ptr<FakeSocket>> sockets_;
  std::unique_ptr<net::LoopbackServer> server_;
};

}  // namespace voro::testing
