#pragma once
// The test build's control socket (tests/e2e/control_socket.h) seen from a test: one JSON request per line, each
// answered by one line, in order.
//
//   ProgramControl control(socket);                       // connected() is false until the program listens
//   control.ask({{"op", "windows"}});                     // {"ok":true,"value":[...]}
//   control.invoke("persist_auth_session");               // the onboarding page's command: {"ok":..., ...}

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace voro::testing {

class ProgramControl {
 public:
  explicit ProgramControl(const std::filesystem::path& socket) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A program that stopped answering fails the test instead of holding it.
    const timeval patience{60, 0};
    if (fd_ >= 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::close(std::exchange(fd_, -1));
    }
  }
  ~ProgramControl() {
    if (fd_ >= 0) ::close(fd_);
  }
  ProgramControl(const ProgramControl&) = delete;
  ProgramControl& operator=(const ProgramControl&) = delete;

  bool connected() const { return fd_ >= 0; }

  // The answer; {"ok":false,...} when the program did not answer within a minute.
  nlohmann::json ask(const nlohmann::json& request) {
    const std::string line = request.dump() + "\n";
    if (fd_ < 0 || ::send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
      return {{"ok", false}, {"error", "not connected"}};
    }
    std::string answer;
    char c = 0;
    while (::read(fd_, &c, 1) == 1 && c != '\n') answer += c;
    auto parsed = nlohmann::json::parse(answer, nullptr, false);
    if (!parsed.is_object()) return {{"ok", false}, {"error", "no answer: " + answer}};
    return parsed;
  }

  // What the onboarding page's native command answers, as {"ok":...,"value"|"error":...}.
  nlohmann::json invoke(const std::string& command, const nlohmann::json& args = nlohmann::json::object()) {
    auto answer = ask({{"op", "eval"},
                {"window", "onboarding"},
                {"script",
                 "try { return {ok: true, value: await window.__VORO_IPC__.invoke(args.command, args.args)}; }"
                 " catch (error) { return {ok: false, error: String(error?.message ?? error)}; }"},
                {"args", {{"command", command}, {"args", args}}}});
    return answer.value("ok", false) ? answer["value"] : answer;
  }

 private:
  int fd_ = -1;
};

}  // namespace voro::testing
