#pragma once
// A small HTTP server on 127.0.0.1 for browser redirects (sign-in and integration callbacks), the status page
// and the local Voro service used by tests. It listens on a port the system picks (or a given one), answers every
// request with the handler's response on its own thread, and shuts down cleanly: stop() (or the destructor) closes
// the listener and every open connection and joins the thread.
//
//   auto server = voro::net::LoopbackServer::start([](const voro::net::ServerRequest& request) {
//     if (request.path != "/callback") return voro::net::ServerResponse::text(404, "not found");
//     auto code = request.query_param("code");
//     return voro::net::ServerResponse::text(200, "You can close this window.");
//   });
//   if (!server) fail(server.error());
//   std::string redirect = (*server)->base_url() + "/callback";   // "http://127.0.0.1:<port>/callback"
//   ...
//   (*server)->stop();
//
// The handler runs on the server's thread, one request at a time: keep it short and hand work elsewhere.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "net/headers.h"

namespace voro::net {

struct ServerRequest {
  std::string method;  // "GET", "POST", ...
  std::string target;  // as sent: path and query
  std::string path;    // before "?", not decoded
  std::string query;   // after "?", not decoded; empty when absent
  Headers headers;
  std::string body;

  std::optional<std::string> header(std::string_view name) const { return find_header(headers, name); }
  // The first decoded value of a query parameter.
  std::optional<std::string> query_param(std::string_view name) const;
};

// What the server does with a request besides answering it; the other two stand in for broken servers in tests.
enum class ReplyAction : unsigned char {
  Answer,   // send the response
  Silence,  // never answer; the connection stays open until the client leaves or the server stops
  Drop,     // close the connection without answering
};

struct ServerResponse {
  std::uint16_t status = 200;
  Headers headers{};
  std::string body{};
  ReplyAction action = ReplyAction::Answer;

  static ServerResponse text(std::uint16_t status, std::string body);
  static ServerResponse html(std::uint16_t status, std::string body);
  static ServerResponse json(std::uint16_t status, const nlohmann::json& body);
};

using RequestHandler = std::function<ServerResponse(const ServerRequest&)>;

// A WebSocket upgrade handed over whole (see net/loopback_upgrade.h); only servers that speak WebSocket set one.
struct UpgradeRequest;
using UpgradeHandler = std::function<void(UpgradeRequest&&)>;

struct LoopbackServerOptions {
  std::uint16_t port = 0;    // 0: the system picks a free port
  UpgradeHandler upgrade{};  // unset: upgrade requests go to the request handler like any other
  std::size_t body_limit = 16 * 1024 * 1024;
};

class LoopbackServer {
 public:
  static Result<std::unique_ptr<LoopbackServer>, std::string> start(RequestHandler handler,
                                                                    LoopbackServerOptions options = {});
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:<port>"
  std::string base_url() const;
  // Idempotent. Not to be called from the handler.
  void stop();

  class Impl;

 private:
  explicit LoopbackServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace voro::net
