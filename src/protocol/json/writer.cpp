#include "protocol/json/writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "base/text.h"

namespace voro::protocol::json {
namespace {

// Lays out the digits of the shortest scientific form the way the service's own serializer does, so that a
// value read and written back keeps its text ("3.0", "0.1", "1e20", "1.5e-7").
template <class F>
void append_layout(std::string& out, F value, int max_plain, int min_fraction_exponent) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(result.ptr - buf));
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const auto e_pos = sci.find('e');
  std::string digits;
  for (const char c : sci.substr(0, e_pos)) {
    if (c != '.') digits += c;
  }
  const int exponent = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
  const int length = static_cast<int>(digits.size());
  const int kk = exponent + 1;  // 10^(kk-1) <= value < 10^kk
  const int k = kk - length;    // value = digits * 10^k
  if (k >= 0 && kk <= max_plain) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= max_plain) {
    out.append(digits, 0, static_cast<std::size_t>(kk));
    out += '.';
    out.append(digits, static_cast<std::size_t>(kk));
  } else if (kk > min_fraction_exponent && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
}

void append_escaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;  // start of the pending stretch that needs no escape
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(text, run);
  out += '"';
}

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Texts built by the program (window titles, clipboard contents, map keys) may hold broken UTF-8; the output
// must still be valid JSON, so broken sequences become U+FFFD.
void append_text(std::string& out, std::string_view text) {
  if (is_ascii(text) || is_valid_utf8(text)) {
    append_escaped(out, text);
  } else {
    append_escaped(out, to_valid_utf8(text));
  }
}

}  // namespace

void append_shortest(std::string& out, double value) { append_layout(out, value, 16, -5); }
void append_shortest(std::string& out, float value) { append_layout(out, value, 13, -6); }

void Writer::null() { out_ += "null"; }
void Writer::boolean(bool value) { out_ += value ? "true" : "false"; }

void Writer::unsigned_integer(std::uint64_t value) {
  char buf[24];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, result.ptr);
}

void Writer::signed_integer(std::int64_t value) {
  char buf[24];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, result.ptr);
}

void Writer::float64(double value) {
  if (!std::isfinite(value)) return null();
  append_shortest(out_, value);
}

void Writer::float32(float value) {
  if (!std::isfinite(value)) return null();
  append_shortest(out_, value);
}

void Writer::string(std::string_view text) { append_text(out_, text); }

void Writer::redacted() { out_ += "\"<redacted>\""; }

void Writer::begin_object() {
  out_ += '{';
  first_ = true;
}

void Writer::key(std::string_view key) {
  if (!first_) out_ += ',';
  first_ = false;
  append_text(out_, key);
  out_ += ':';
}

void Writer::end_object() {
  out_ += '}';
  first_ = false;
}

void Writer::begin_array() {
  out_ += '[';
  first_ = true;
}

void Writer::element() {
  if (!first_) out_ += ',';
  first_ = false;
}

void Writer::end_array() {
  out_ += ']';
  first_ = false;
}

}  // namespace voro::protocol::json
