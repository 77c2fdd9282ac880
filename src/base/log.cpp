#include "base/log.h"

#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>

#include <fmt/chrono.h>

#include "base/log_file.h"
#include "base/log_filter.h"
#include "base/text.h"

namespace voro::log {
namespace {

struct Logger {
  explicit Logger(Filter chosen) : filter(std::move(chosen)) {}
  Filter filter;
  LogFileWriter file;
  std::mutex output_mutex;
  bool stdout_gone = false;  // its reader closed the pipe: records go to the file alone from then on
};

// Set once by init() and never destroyed: threads that outlive main (detached ones, the runtime's while the
// process exits) still log, and a logger torn down by the exit's destructors would be read after it was freed.
// Records before init() are dropped. Every thread reads it, so it is published with release and read with acquire.
std::once_flag g_init_once;
std::atomic<Logger*> g_logger{nullptr};

Logger* logger() { return g_logger.load(std::memory_order_acquire); }

std::optional<std::string> filter_variable() {
  const char* value = std::getenv(std::string(kFilterVariable).c_str());
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

// Texts from outside (a page's message, a meeting title) must not break a record into two lines or forge a
// second record: control characters are written as escapes ("\n", "\u{1b}").
void append_escaped(std::string& line, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\n': line += "\\n"; break;
      case '\r': line += "\\r"; break;
      case '\t': line += "\\t"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          fmt::format_to(std::back_inserter(line), "\\u{{{:x}}}", byte);
        } else {
          line.push_back(c);
        }
    }
  }
}

}  // namespace

std::string format_record(std::chrono::system_clock::time_point at, Level level, std::string_view target,
                          std::string_view message, std::initializer_list<Field> fields) {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count() % 1'000'000;
  // Broken down in UTC here: fmt formats a system_clock time point in the local zone.
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  std::string line =
      fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:06}Z {:>5} {}: ", utc, micros, level_name(level), target);
  append_escaped(line, message);
  for (const auto& field : fields) {
    fmt::format_to(std::back_inserter(line), " {}=", field.key);
    append_escaped(line, field.value);
  }
  line.push_back('\n');
  return line;
}

namespace {

enum class StdoutWrite : std::uint8_t { Written, Failed, Gone };

StdoutWrite write_stdout(std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const auto n = ::write(STDOUT_FILENO, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EPIPE ? StdoutWrite::Gone : StdoutWrite::Failed;
    }
    written += static_cast<std::size_t>(n);
  }
  return StdoutWrite::Written;
}

}  // namespace

void init() {
  std::call_once(g_init_once, [] {
    g_logger.store(new Logger(choose_filter(filter_variable())), std::memory_order_release);
  });
}

bool enabled(Level level, std::string_view target) {
  const Logger* chosen = logger();
  return chosen != nullptr && chosen->filter.enabled(level, target);
}

void record(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields) {
  Logger* chosen = logger();
  if (chosen == nullptr || !chosen->filter.enabled(level, target)) return;
  const std::string line = format_record(std::chrono::system_clock::now(), level, target, message, fields);
  std::lock_guard lock(chosen->output_mutex);
  if (!chosen->stdout_gone) {
    // A record that cannot reach standard output is not written to the file either. A pipe whose reader has gone
    // stays gone, though: the records after that one still reach the file rather than nowhere.
    const StdoutWrite outcome = write_stdout(line);
    if (outcome == StdoutWrite::Gone) chosen->stdout_gone = true;
    if (outcome != StdoutWrite::Written) return;
  }
  (void)chosen->file.write(line);
}

}  // namespace voro::log
