#include "shell/ipc_driver.h"

#include <future>
#include <thread>

#include <fmt/format.h>

#include "protocol/json/record.h"

namespace voro::shell {
namespace {

namespace json = protocol::json;

std::string event_line(std::string_view window, std::string_view event, const platform::WebJson& payload) {
  nlohmann::json head{{"event", event}};
  if (!window.empty()) head["window"] = window;
  std::string line = json::to_text(head);
  line.pop_back();  // the closing brace: the payload follows as text, in its own key order
  return fmt::format("{},\"payload\":{}}}", line, platform::web_json_text(payload));
}

struct Request {
  std::string id = "null";  // the JSON text of the request's id
  std::string command;
  std::string window = "notch";
  ipc::InvokeBody body = nlohmann::json::object();
};

Result<ipc::Bytes, std::string> read_bytes(const nlohmann::json& value) {
  auto bytes = json::from_value<std::vector<std::uint8_t>>(value);
  if (!bytes) return err(fmt::format("\"bytes\" must be a list of byte values: {}", bytes.error().text()));
  return std::move(bytes.value());
}

// The id is read first so that even a refused request is answered under its id.
Result<void, std::string> read_request(const nlohmann::json& line, Request& request) {
  if (const auto id = line.find("id"); id != line.end()) request.id = json::to_text(*id);
  const auto command = line.find("cmd");
  if (command == line.end() || !command->is_string()) return err(std::string("the request has no \"cmd\" text"));
  request.command = command->get<std::string>();
  if (const auto window = line.find("window"); window != line.end()) {
    if (!window->is_string()) return err(std::string("\"window\" must be a text"));
    request.window = window->get<std::string>();
  }
  if (const auto bytes = line.find("bytes"); bytes != line.end()) {
    auto read = read_bytes(*bytes);
    if (!read) return err(std::move(read.error()));
    request.body = std::move(read.value());
  } else if (const auto args = line.find("args"); args != line.end()) {
    request.body = *args;
  }
  return {};
}

bool is_wait_request(const nlohmann::json& line) {
  const auto wait = line.find("wait");
  return wait != line.end() && *wait == true;
}

// Most lines are commands: only a line that mentions the key is parsed to tell.
bool is_wait_line(std::string_view line) {
  if (line.find("\"wait\"") == std::string_view::npos) return false;
  const auto parsed = json::parse<nlohmann::json>(line);
  return parsed && parsed->is_object() && is_wait_request(*parsed);
}

}  // namespace

void LineWriter::write(std::string_view line) {
  std::lock_guard lock(mutex_);
  out_ << line << '\n';
  out_.flush();
}

Result<void, std::string> JsonLinesEmitter::emit(std::string_view event, const platform::WebJson& payload) {
  writer_.write(event_line({}, event, payload));
  return {};
}

Result<void, std::string> JsonLinesEmitter::emit_to(std::string_view window, std::string_view event,
                                                    const platform::WebJson& payload) {
  writer_.write(event_line(window, event, payload));
  return {};
}

void IpcDriver::answer(const std::string& id, const ipc::Answer& result) {
  writer_.write(result ? fmt::format("{{\"id\":{},\"ok\":true,\"value\":{}}}", id, platform::web_json_text(*result))
                       : fmt::format("{{\"id\":{},\"ok\":false,\"error\":{}}}", id,
                                     platform::web_json_text(result.error())));
}

void IpcDriver::handle_line(std::string_view line) {
  if (line.find_first_not_of(" \t\r") == std::string_view::npos) return;
  auto parsed = json::parse<nlohmann::json>(line);
  if (!parsed || !parsed->is_object()) {
    const std::string why = parsed ? std::string("a request is a JSON object") : parsed.error().text();
    answer("null", ipc::error_answer(fmt::format("invalid request line: {}", why)));
    return;
  }
  if (is_wait_request(*parsed)) {
    wait_for_answers();
    return;
  }
  Request request;
  if (auto read = read_request(*parsed, request); !read) {
    answer(request.id, ipc::error_answer(fmt::format("invalid request line: {}", read.error())));
    return;
  }
  {
    std::lock_guard lock(mutex_);
    ++pending_;
  }
  commands_.dispatch(ipc::Invocation{std::move(request.command), std::move(request.body),
                                     ipc::CallingWindow{std::move(request.window)},
                                     [this, id = request.id](ipc::Answer result) {
                                       answer(id, result);
                                       std::lock_guard lock(mutex_);
                                       if (--pending_ == 0) settled_.notify_all();
                                     }});
}

void IpcDriver::wait_for_answers() {
  std::unique_lock lock(mutex_);
  settled_.wait(lock, [this] { return pending_ == 0; });
}

void IpcDriver::run(std::istream& in) {
  std::string line;
  while (std::getline(in, line)) handle_line(line);
  wait_for_answers();
}

void IpcDriver::run_on_main_thread(std::istream& in, platform::fake::FakeDesktopShell& desktop) {
  bool finished = false;
  // Reading would flush a tied output stream from the reader thread while answers are written on this one.
  in.tie(nullptr);
  std::thread reader([&] {
    std::string line;
    while (std::getline(in, line)) {
      if (!is_wait_line(line)) {
        desktop.run_on_main([this, line] { handle_line(line); });
        continue;
      }
      // The wait happens here, off the main thread: an answer may need the main thread (a prompt, a window) to
      // come at all. The lines posted before it are dispatched first, so their answers are the ones counted.
      std::promise<void> dispatched;
      desktop.run_on_main([&dispatched] { dispatched.set_value(); });
      dispatched.get_future().wait();
      wait_for_answers();
    }
    desktop.run_on_main([&finished] { finished = true; });
  });
  desktop.run_main_loop(finished);
  reader.join();
  wait_for_answers();
}

}  // namespace voro::shell
