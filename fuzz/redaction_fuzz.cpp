// The redaction of texts a service sent: a credential planted in one of the shapes services write it in (a form, a
// query, JSON, escaped JSON, a printed dict, a header, the user information of an address), percent-encoded up to
// twice inside another parameter, between any texts at all, never comes out. The first bytes pick the shape, the
// encoding, the separator and the credential's characters; the rest is the text before and after it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/redact.h"

namespace {

constexpr std::array<std::string_view, 11> kShapes = {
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
};
constexpr std::array<std::string_view, 3> kSeparators = {"\n", " ", ", "};
// What a credential's characters are drawn from: all of them stay as they are under percent-encoding.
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

std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)voro::net::redact_text(input);  // any text at all
  if (size < 4) return 0;

  const std::string_view shape = kShapes[data[0] % kShapes.size()];
  const int depth = data[1] % 3;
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
  for (int level = 0; level < depth; ++level) planted = "next=" + percent_encoded(planted);
  const std::string text = std::string(before) + std::string(separator) + planted + std::string(separator) +
                           std::string(after);
  if (occurrences(text, secret) != 1) return 0;  // the context wrote the credential itself, out of any shape

  if (voro::net::redact_text(text).find(secret) != std::string::npos) std::abort();
  return 0;
}
