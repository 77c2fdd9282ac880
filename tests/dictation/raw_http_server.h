#pragma once
// A server on 127.0.0.1 that answers each request with bytes a test writes itself, for answers a well-behaved
// server never gives: a Content-Length that lies, an endless chunked body, a stall before or inside the answer.
// Each connection is served on the server's one thread, in order; the script gets the request target and the
// socket, and may block until the server stops.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace voro::testing {}  // namespace voro::testing

namespace voro::dictation::testing {

// `testing::` written inside voro::dictation finds this namespace first: let it reach the shared helpers too.
using namespace ::voro::testing;

class RawHttpServer {
 public:
  using Script = std::function<void(RawHttpServer& server, int socket, const std::string& target)>;

  explicit RawHttpServer(Script script) : script_(std::move(script)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    ::listen(listener_, 8);
    thread_ = std::thread([this] { serve(); });
  }
  ~RawHttpServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }

  std::string url(std::string_view path) const { return "http://127.0.0.1:" + std::to_string(port_) + std::string(path); }
  bool stopping() const { return stopping_; }

  // Writes everything; false once the client has gone.
  static bool send_all(int socket, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }
  // Holds the connection open until the client leaves or the server stops.
  void hold(int socket) const {
    pollfd watched{socket, POLLIN, 0};
    char scratch[256];
    while (!stopping_) {
      if (::poll(&watched, 1, 20) > 0 && ::recv(socket, scratch, sizeof(scratch), 0) <= 0) return;
    }
  }

  // What was asked for, in order.
  std::vector<std::string> targets() const {
    std::lock_guard lock(mutex_);
    return targets_;
  }
  // Waits until `count` requests have come in.
  void wait_for_requests(std::size_t count) const {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return targets_.size() >= count; });
  }

 private:
  void serve() {
    while (!stopping_) {
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) return;
      std::string head;
      char buffer[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = ::recv(connection, buffer, sizeof(buffer), 0);
        if (got <= 0) break;
        head.append(buffer, static_cast<std::size_t>(got));
      }
      const auto first_space = head.find(' ');
      const auto second_space = head.find(' ', first_space + 1);
      const std::string target =
          first_space == std::string::npos ? "" : head.substr(first_space + 1, second_space - first_space - 1);
      {
        std::lock_guard lock(mutex_);
        targets_.push_back(target);
      }
      arrived_.notify_all();
      script_(*this, connection, target);
      ::close(connection);
    }
  }

  Script script_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<std::string> targets_;
  std::thread thread_;
};

}  // namespace voro::dictation::testing
