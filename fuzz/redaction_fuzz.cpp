// The redaction of texts a service sent: a credential planted in one of the shapes services write it in (a form, a
// query, JSON, escaped JSON, a printed dict with or without a string prefix, a header with its value on the same or
// the next line, a table cell, the user information of an address), escaped as an HTML page or a JSON string does
// and percent-encoded up to five times inside another parameter, between any texts at all, never comes out: neither
// in the redacted text nor in the log file, where it goes as a record's field the way the program logs a service's
// reason (the logger's own line, written by the logger's own file writer). The first bytes pick the shape, the
// escaping, the encoding depth, the separator and the credential's characters; the rest is the text around it.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "base/log.h"
#include "base/log_file.h"
#include "net/redact.h"

namespace {

constexpr std::array<std::string_view, 26> kShapes = {
    "token={}",
    "?access_token={}&x=1",
    R"({"api_key":"{}","n":1})",
    R"({\"refresh_token\":\"{}\"})",
    "{'access_token': '{}', 'expires_in': 3599}",
    "password = {}",
    "client_secret='{}'",
    "Authorization: Bearer {}",
    "X-Api-Key: {}",
    "https://ann:{}@h.example/x",
    "/cb?code={}&state=s",
    // The value on the next line, or on a folded one.
    "Authorization: Bearer\n{}",
    "Authorization: Bearer\r\n  {}",
    "<html><pre>{\"refresh_token\":\n\"{}\"}</pre></html>",
    "{\"client_secret\":\n \"{}\"}",
    "password=\n{}",
    // Python's string prefixes.
    "{'token': b'{}'}",
    "{'token': u'{}'}",
    "{'token': r'{}'}",
    // Other signs before a credential header's value.
    "Authorization=Bearer {}",
    "Proxy-Authorization = Basic {}",
    // HTML written by hand: entities and cells.
    "{&quot;client_secret&quot;: &quot;{}&quot;}",
    "<td>client_secret</td><td>{}</td>",
    "<dt>Authorization</dt>\n<dd>Bearer {}</dd>",
    "<b>refresh_token:</b> {}<br>",
    "{\\u0022access_token\\u0022:\\u0022{}\\u0022}",
};
constexpr std::array<std::string_view, 6> kSeparators = {"\n", " ", ", ", "\r\n", "\t", "<br>"};
// What a credential's characters are drawn from: all of them stay as they are under every escaping.
constexpr std::string_view kSecretCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-";

std::string percent_encoded(std::string_view text) {
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (kSecretCharacters.find(c) != std::string_view::npos || c == '~') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
  }
  return out;
}

// As an HTML page shows a text.
std::string html_escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// As a JSON string holds a text.
std::string json_escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The log file of this run, in a folder of its own.
const std::filesystem::path& log_path() {
  static const std::filesystem::path path = [] {
    std::string folder = (std::filesystem::temp_directory_path() / "voro-redaction-fuzz-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) std::abort();
    return std::filesystem::path(folder) / "voro.log";
  }();
  return path;
}

// What the log file holds after the redacted text was logged as a service's reason.
std::string logged(std::string_view redacted) {
  std::error_code ignored;
  std::filesystem::remove(log_path(), ignored);
  voro::log::LogFileWriter file([] { return log_path(); });
  const std::string line = voro::log::format_record(std::chrono::system_clock::now(), voro::log::Level::Warn,
                                                    "voro_desktop_lib::home", "Gmail reply failed",
                                                    {{"error", redacted}});
  if (!file.write(line)) std::abort();
  std::ifstream in(log_path(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)voro::net::redact_text(input);  // any text at all
  if (size < 4) return 0;

  const std::string_view shape = kShapes[data[0] % kShapes.size()];
  const int depth = data[1] % 6;
  const int escaping = (data[1] / 6) % 3;  // none, an HTML page, a JSON string
  const std::string_view separator = kSeparators[data[2] % kSeparators.size()];
  const std::size_t length = data[3] % 9;
  if (size < 4 + length) return 0;
  std::string secret = "Zq7";
  for (std::size_t i = 0; i < length; ++i) secret.push_back(kSecretCharacters[data[4 + i] % kSecretCharacters.size()]);
  const std::string_view context = input.substr(4 + length);
  const std::string_view before = context.substr(0, context.size() / 2);
  const std::string_view after = context.substr(context.size() / 2);

  std::string planted(shape);
  planted.replace(planted.find("{}"), 2, secret);
  if (escaping == 1) planted = html_escaped(planted);
  if (escaping == 2) planted = json_escaped(planted);
  for (int level = 0; level < depth; ++level) planted = "next=" + percent_encoded(planted);
  const std::string text = std::string(before) + std::string(separator) + planted + std::string(separator) +
                           std::string(after);
  if (occurrences(text, secret) != 1) return 0;  // the context wrote the credential itself, out of any shape

  const std::string redacted = voro::net::redact_text(text);
  if (redacted.find(secret) != std::string::npos) std::abort();
  if (logged(redacted).find(secret) != std::string::npos) std::abort();
  return 0;
}
