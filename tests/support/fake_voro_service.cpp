#include "support/fake_voro_service.h"

#include <stdexcept>

#include "support/fake_socket_connection.h"

namespace voro::testing {
namespace {

std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const auto slash = path.find('/');
    if (slash != 0) parts.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

std::optional<std::string> json_type(const Frame& frame, nlohmann::json& message) {
  if (frame.kind != FrameKind::Text) return std::nullopt;
  message = nlohmann::json::parse(frame.data, nullptr, false);
  if (!message.is_object() || !message.contains("type") || !message["type"].is_string()) return std::nullopt;
  return message["type"].get<std::string>();
}

}  // namespace

SocketBehaviour default_call_stream_behaviour() {
  return {nullptr, [](FakeSocket& socket, const Frame& frame) {
            nlohmann::json message;
            const auto type = json_type(frame, message);
            if (type == "ping") {
              socket.send_json({{"type", "pong"}});
            } else if (type == "capture_unavailable") {
              socket.send_json({{"type", "capture_integrity_ack"}, {"request_id", message.value("request_id", "")}});
            } else if (type == "stop") {
              socket.close(1000, "stopped");
            }
          }};
}

namespace {

SocketBehaviour dictation_behaviour(std::string final_text) {
  return {[](FakeSocket& socket) {
            socket.send_json({{"type", "ready"}});
          },
          [final_text = std::move(final_text)](FakeSocket& socket, const Frame& frame) {
            nlohmann::json message;
            const auto type = json_type(frame, message);
            if (type == "finish") {
              socket.send_json({{"type", "final"}, {"text", final_text}});
            } else if (type == "cancel") {
              socket.close(1000, "cancelled");
            }
          }};
}

bool has_bearer(const net::ServerRequest& request) {
  const auto authorization = request.header("authorization");
  return authorization && authorization->starts_with("Bearer ") && authorization->size() > 7;
}

}  // namespace

bool path_matches(std::string_view pattern, std::string_view path) {
  const auto wanted = segments(pattern);
  const auto given = segments(path);
  if (wanted.size() != given.size()) return false;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (wanted[i] != "*" && wanted[i] != given[i]) return false;
  }
  return true;
}

FakeVoroService::FakeVoroService(FakeServiceOptions options) : options_(std::move(options)) {
  install_defaults();
  net::LoopbackServerOptions server_options;
  server_options.port = options_.port;
  server_options.upgrade = [this](net::UpgradeRequest&& request) { upgrade(std::move(request)); };
  auto started =
      net::LoopbackServer::start([this](const net::ServerRequest& request) { return handle(request); }, server_options);
  if (!started) throw std::runtime_error(started.error());
  server_ = std::move(started.value());
}

FakeVoroService::~FakeVoroService() { stop(); }

void FakeVoroService::stop() {
  if (server_) server_->stop();
}

void FakeVoroService::install_defaults() {
  route("GET", "/health", [](const net::ServerRequest&) { return net::ServerResponse::json(200, {{"status", "ok"}}); });
  on_socket(std::string(kCallStreamPattern), default_call_stream_behaviour());
  on_socket(std::string(kDictationPath), dictation_behaviour(options_.dictation_final_text));
}

void FakeVoroService::route(std::string method, std::string pattern, RouteHandler handler) {
  std::lock_guard lock(mutex_);
  std::erase_if(routes_, [&](const Route& route) { return route.method == method && route.pattern == pattern; });
  routes_.push_back({std::move(method), std::move(pattern), std::move(handler)});
}

void FakeVoroService::script(std::string method, std::string path, net::ServerResponse reply) {
  std::lock_guard lock(mutex_);
  scripts_[{std::move(method), std::move(path)}].push_back(std::move(reply));
}

void FakeVoroService::script_json(std::string method, std::string path, std::uint16_t status,
                                  const nlohmann::json& body) {
  script(std::move(method), std::move(path), net::ServerResponse::json(status, body));
}

void FakeVoroService::on_socket(std::string pattern, SocketBehaviour behaviour) {
  std::lock_guard lock(mutex_);
  std::erase_if(socket_routes_, [&](const SocketRoute& route) { return route.pattern == pattern; });
  socket_routes_.push_back({std::move(pattern), std::move(behaviour)});
}

std::optional<net::ServerResponse> FakeVoroService::take_script(const std::string& method, const std::string& path) {
  const auto found = scripts_.find({method, path});
  if (found == scripts_.end() || found->second.empty()) return std::nullopt;
  net::ServerResponse reply = std::move(found->second.front());
  found->second.pop_front();
  return reply;
}

net::ServerResponse FakeVoroService::handle(const net::ServerRequest& request) {
  RouteHandler handler;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    changed_.notify_all();
    if (auto scripted = take_script(request.method, request.path)) return std::move(*scripted);
    // The newest matching route wins, so tests can override the defaults.
    for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
      if (it->method == request.method && path_matches(it->pattern, request.path)) {
        handler = it->handler;
        break;
      }
    }
  }
  if (handler) return handler(request);
  return net::ServerResponse::json(
      404, {{"error", "route not found: " + request.method + " " + request.path}, {"code", "not_found"}});
}

void FakeVoroService::upgrade(net::UpgradeRequest&& upgrade) {
  auto socket = std::make_shared<FakeSocket>(upgrade.request);
  SocketBehaviour behaviour;
  std::optional<net::ServerResponse> refusal;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(upgrade.request);
    sockets_.push_back(socket);
    changed_.notify_all();
    refusal = take_script(upgrade.request.method, upgrade.request.path);
    if (!refusal && !has_bearer(upgrade.request)) {
      refusal = net::ServerResponse::json(401, {{"error", "not authenticated"}, {"code", "unauthorized"}});
    }
    bool known = false;
    for (auto it = socket_routes_.rbegin(); it != socket_routes_.rend(); ++it) {
      if (path_matches(it->pattern, upgrade.request.path)) {
        behaviour = it->behaviour;
        known = true;
        break;
      }
    }
    if (!known && !refusal) {
      refusal = net::ServerResponse::json(404, {{"error", "route not found: " + upgrade.request.path}});
    }
  }
  start_socket_connection(std::move(upgrade), socket, std::move(behaviour), std::move(refusal));
}

std::vector<net::ServerRequest> FakeVoroService::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<net::ServerRequest> FakeVoroService::requests_to(std::string_view method, std::string_view path) const {
  std::lock_guard lock(mutex_);
  std::vector<net::ServerRequest> matching;
  for (const auto& request : requests_) {
    if (request.method == method && request.path == path) matching.push_back(request);
  }
  return matching;
}

bool FakeVoroService::wait_for_requests(std::size_t count, std::chrono::milliseconds guard) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, guard, [&] { return requests_.size() >= count; });
}

std::vector<std::shared_ptr<FakeSocket>> FakeVoroService::sockets() const {
  std::lock_guard lock(mutex_);
  return sockets_;
}

std::shared_ptr<FakeSocket> FakeVoroService::wait_for_socket(std::size_t index, std::chrono::milliseconds guard) const {
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, guard, [&] { return sockets_.size() > index; })) return nullptr;
  return sockets_[index];
}

}  // namespace voro::testing
