#include "net/redact.h"

#include <algorithm>
#include <array>

#include "base/log.h"
#include "base/text.h"
#include "base/unicode_text.h"

namespace voro::net {
namespace {

// Besides these, any header whose name holds one of the secret fragments below (a "...-token" header, say).
constexpr std::array<std::string_view, 4> kSecretHeaders = {"authorization", "proxy-authorization", "cookie",
                                                            "set-cookie"};

// Query keys holding a credential: exact names, and any key that contains one of the fragments.
constexpr std::array<std::string_view, 3> kSecretQueryKeys = {"code", "state", "sig"};
constexpr std::array<std::string_view, 5> kSecretQueryFragments = {"token", "password", "secret", "key", "signature"};

// A URL in a text someone reads (an error, a log line) ends here: ids tens of kilobytes long come back from services.
constexpr std::size_t kLongestShownUrl = 160;

bool contains_any(std::string_view text, const auto& fragments) {
  return std::any_of(fragments.begin(), fragments.end(),
                     [&](std::string_view fragment) { return text.find(fragment) != std::string_view::npos; });
}

}  // namespace

bool is_secret_header(std::string_view name) {
  const std::string lower = ascii_lower(name);
  return std::find(kSecretHeaders.begin(), kSecretHeaders.end(), lower) != kSecretHeaders.end() ||
         contains_any(lower, kSecretQueryFragments);
}

bool is_secret_query_key(std::string_view key) {
  const std::string lower = ascii_lower(key);
  return std::find(kSecretQueryKeys.begin(), kSecretQueryKeys.end(), lower) != kSecretQueryKeys.end() ||
         contains_any(lower, kSecretQueryFragments);
}

std::string redact_headers(const Headers& headers) {
  std::string text;
  for (const auto& header : headers) {
    if (!text.empty()) text += "; ";
    text += header.name;
    text += ": ";
    text += is_secret_header(header.name) ? std::string(kRedacted) : header.value;
  }
  return text;
}

std::string redact_url(std::string_view url) {
  const auto fragment = url.find('#');
  const std::string_view before_fragment = url.substr(0, fragment);
  const auto question = before_fragment.find('?');
  std::string result(before_fragment.substr(0, question));
  // "user:password@" before the host is a credential too.
  if (const auto scheme_end = result.find("://"); scheme_end != std::string::npos) {
    const auto authority = scheme_end + 3;
    const auto at = result.find('@', authority);
    if (at != std::string::npos && at < result.find('/', authority)) {
      result.replace(authority, at - authority, kRedacted);
    }
  }
  if (question != std::string_view::npos) {
    result += '?';
    std::string_view query = before_fragment.substr(question + 1);
    for (bool first = true;; first = false) {
      const auto amp = query.find('&');
      const std::string_view part = query.substr(0, amp);
      if (!first) result += '&';
      const auto equals = part.find('=');
      if (equals != std::string_view::npos && is_secret_query_key(part.substr(0, equals))) {
        result += part.substr(0, equals + 1);
        result += kRedacted;
      } else {
        result += part;
      }
      if (amp == std::string_view::npos) break;
      query.remove_prefix(amp + 1);
    }
  }
  // Sign-in redirects may carry tokens in the fragment: none of it is kept.
  if (fragment != std::string_view::npos) {
    result += '#';
    result += kRedacted;
  }
  if (const auto cut = cut_after_chars(result, kLongestShownUrl)) {
    result.resize(*cut);
    result += "…";
  }
  return result;
}

void log_request(std::string_view target, std::string_view method, std::string_view url, const Headers& headers) {
  if (!log::enabled(log::Level::Debug, target)) return;
  log::debug(target, "http request",
             {{"method", method}, {"url", redact_url(url)}, {"headers", redact_headers(headers)}});
}

}  // namespace voro::net
