#pragma once
// Compact JSON output into one growing buffer: no whitespace, exact string escapes, shortest round-trip floats.
// Records call it through their descriptor tables; nothing here knows about records.

#include <cstdint>
#include <string>
#include <string_view>

namespace voro::protocol::json {

class Writer {
 public:
  // A writer for debug dumps puts a placeholder where a secret field's value would stand.
  explicit Writer(bool redact_secrets = false) : redact_secrets_(redact_secrets) {}

  void null();
  void boolean(bool value);
  void unsigned_integer(std::uint64_t value);
  void signed_integer(std::int64_t value);
  // Not finite: written as null.
  void float64(double value);
  void float32(float value);
  void string(std::string_view text);
  void redacted();

  void begin_object();
  void key(std::string_view key);  // writes the separating comma when needed, the key and the colon
  void end_object();
  void begin_array();
  void element();  // call before each array element: writes the separating comma when needed
  void end_array();

  bool redacts_secrets() const { return redact_secrets_; }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
  bool first_ = true;  // no member or element written yet in the innermost open container
  bool redact_secrets_;
};

// The shortest decimal text that reads back as the same value: plain digits with ".0" for whole numbers up to
// 16 digits (13 for f32), "0.000123" down to 1e-5 (1e-6 for f32), otherwise "1.5e-7" / "1e20". Not finite values
// give "NaN", "inf" and "-inf" (the writer puts null instead).
void append_shortest(std::string& out, double value);
void append_shortest(std::string& out, float value);

}  // namespace voro::protocol::json
