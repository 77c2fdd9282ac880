#pragma once
// Structured logging: every record has a level, a target naming the emitting module, a message and key=value
// fields. Records pass the process-wide filter chosen once at start-up and go to standard output and voro.log.

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace voro::log {

enum class Level : std::uint8_t { Trace, Debug, Info, Warn, Error };

std::string_view level_name(Level level);

struct Field {
  template <class V>
  Field(std::string_view k, const V& v) : key(k), value(fmt::format("{}", v)) {}
  std::string key;
  std::string value;
};

// The name of the environment variable holding filter directives.
inline constexpr std::string_view kFilterVariable = "VORO_LOG";
// Target prefix of the application's own records ("voro_desktop_lib::<module>").
inline constexpr std::string_view kAppTarget = "voro_desktop_lib";

// Chooses the filter from the environment and installs the stdout + voro.log output. Later calls are ignored.
void init();

// The line a record made at `at` becomes: the time in UTC with microseconds and "Z", the level, the target, the
// message and the fields, control characters escaped.
std::string format_record(std::chrono::system_clock::time_point at, Level level, std::string_view target,
                          std::string_view message, std::initializer_list<Field> fields);

bool enabled(Level level, std::string_view target);
void record(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields = {});

inline void trace(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
  record(Level::Trace, target, message, fields);
}
inline void debug(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
  record(Level::Debug, target, message, fields);
}
inline void info(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
  record(Level::Info, target, message, fields);
}
inline void warn(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
  record(Level::Warn, target, message, fields);
}
inline void error(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
  record(Level::Error, target, message, fields);
}

}  // namespace voro::log
