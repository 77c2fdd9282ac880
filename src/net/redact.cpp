#include "net/redact.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <vector>

#include "base/log.h"
#include "base/text.h"
#include "base/unicode_text.h"

namespace voro::net {
namespace {

// Names holding one of these anywhere ("x-amz-security-token", "accesstoken", "client_secret").
constexpr std::array<std::string_view, 10> kSecretFragments = {"token", "secret",  "passw",   "signature", "credential",
                                                               "jwt",   "cookie",  "api_key", "api-key",   "apikey"};
// Words that name a credential only as a whole word of the name ("Signing-Key", "x-auth", "session_id", "user_pass").
constexpr std::array<std::string_view, 12> kSecretWords = {"key",      "keys",      "auth",       "authorization",
                                                           "session",  "sessionid", "sid",        "pass",
                                                           "passcode", "pwd",       "passphrase", "sig"};
// The sign-in redirect's parameters, secret only in a query: "code" and "state" elsewhere are ordinary words.
constexpr std::array<std::string_view, 2> kSecretQueryOnlyKeys = {"code", "state"};

// A URL in a text someone reads (an error, a log line) ends here: ids tens of kilobytes long come back from services.
constexpr std::size_t kLongestShownUrl = 160;

bool is_alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool is_upper(char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; }
bool is_lower(char c) { return std::islower(static_cast<unsigned char>(c)) != 0; }

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

bool has_secret_fragment(std::string_view name) {
  const std::string lower = ascii_lower(name);
  return std::any_of(kSecretFragments.begin(), kSecretFragments.end(),
                     [&](std::string_view fragment) { return contains(lower, fragment); });
}

// True when one of the name's words is a secret word. Words are split at every character other than a letter or a
// digit and where a lower-case letter meets a capital.
bool has_secret_word(std::string_view name) {
  std::size_t start = 0;
  while (start < name.size()) {
    if (!is_alnum(name[start])) {
      ++start;
      continue;
    }
    std::size_t end = start + 1;
    while (end < name.size() && is_alnum(name[end]) && !(is_lower(name[end - 1]) && is_upper(name[end]))) ++end;
    if (listed(kSecretWords, ascii_lower(name.substr(start, end - start)))) return true;
    start = end;
  }
  return false;
}

}  // namespace

bool is_secret_key(std::string_view key) { return has_secret_fragment(key) || has_secret_word(key); }

bool is_secret_query_key(std::string_view key) {
  return listed(kSecretQueryOnlyKeys, ascii_lower(key)) || is_secret_key(key);
}

std::string redact_headers(const Headers& headers) {
  std::string text;
  for (const auto& header : headers) {
    if (!text.empty()) text += "; ";
    text += header.name;
    text += ": ";
    text += is_secret_key(header.name) ? std::string(kRedacted) : header.value;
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
        result += redact_text(part);  // an address nested in it may carry its own secrets, percent-encoded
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

namespace {

// Headers whose whole value, to the end of its line (or of the quotation or brackets around it), is a credential
// ("Authorization: Bearer eyJ…").
constexpr std::array<std::string_view, 4> kCredentialHeaders = {"authorization", "proxy-authorization", "cookie",
                                                                "set-cookie"};
// Words that introduce a credential in running text ("Bearer eyJ…", "Basic dXNlcjpwYXNz").
constexpr std::array<std::string_view, 2> kCredentialSchemes = {"bearer", "basic"};
// An unquoted value ends at one of these or at white space.
constexpr std::string_view kValueEnds = "&#;,\"'\\<>()[]{}|";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_name_char(char c) { return is_alnum(c) || c == '_' || c == '-' || c == '.'; }
bool is_token_char(char c) { return is_alnum(c) || std::string_view("-._~+/=").find(c) != std::string_view::npos; }
bool ends_value(char c) { return is_space(c) || kValueEnds.find(c) != std::string_view::npos; }

bool starts_word(std::string_view text, std::size_t i) { return i == 0 || !is_name_char(text[i - 1]); }

// A word of prose rather than a credential: letters only, all small or only the first a capital.
bool is_plain_word(std::string_view token) {
  if (!std::all_of(token.begin(), token.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); })) {
    return false;
  }
  return std::none_of(token.begin() + 1, token.end(), is_upper);
}

// One stretch of the text to replace.
struct Cut {
  std::size_t start, end;
  std::string_view replacement = kRedacted;
};

std::size_t end_of_run(std::string_view text, std::size_t from, bool (*keep)(char)) {
  while (from < text.size() && keep(text[from])) ++from;
  return from;
}

// "scheme://user:password@host": the user information.
std::optional<Cut> user_information_at(std::string_view text, std::size_t i) {
  if (text.substr(i, 3) != "://") return std::nullopt;
  const std::size_t authority = i + 3;
  std::size_t end = authority;
  while (end < text.size() && !is_space(text[end]) && std::string_view("/?#\"'<>\\").find(text[end]) ==
                                                             std::string_view::npos) {
    ++end;
  }
  const auto at = text.substr(authority, end - authority).rfind('@');
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  return Cut{authority, authority + at};
}

// A JSON web token standing on its own: "eyJ", then three dot-separated base64url parts.
std::optional<Cut> web_token_at(std::string_view text, std::size_t i) {
  if (!starts_word(text, i) || text.substr(i, 3) != "eyJ") return std::nullopt;
  const std::size_t end = end_of_run(text, i, [](char c) { return is_alnum(c) || c == '_' || c == '-' || c == '.'; });
  const std::string_view token = text.substr(i, end - i);
  const auto first = token.find('.');
  const auto second = first == std::string_view::npos ? first : token.find('.', first + 1);
  if (second == std::string_view::npos || second == first + 1) return std::nullopt;
  return Cut{i, end};
}

// "Bearer <credential>": the credential, unless the word after the scheme is plain prose ("Basic plan").
std::optional<Cut> scheme_credential_at(std::string_view text, std::size_t i) {
  if ((text[i] != 'b' && text[i] != 'B') || !starts_word(text, i)) return std::nullopt;
  for (const std::string_view scheme : kCredentialSchemes) {
    if (ascii_lower(text.substr(i, scheme.size())) != scheme) continue;
    const std::size_t gap = i + scheme.size();
    const std::size_t start = end_of_run(text, gap, [](char c) { return c == ' ' || c == '\t'; });
    if (start == gap) return std::nullopt;
    const std::size_t end = end_of_run(text, start, is_token_char);
    if (end == start || is_plain_word(text.substr(start, end - start))) return std::nullopt;
    return Cut{start, end};
  }
  return std::nullopt;
}

// The key before a ':' or '=' at `separator`, and how it is written.
struct Key {
  std::string_view name;
  char quote = 0;         // a quoted key: "name": … (JSON) or 'name': … (a dict as services print it)
  bool escaped = false;   // a JSON key inside JSON text held in a string: \"name\": …
  bool in_query = false;  // after '?', '&', '#' or ';'
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::optional<Key> key_before(std::string_view text, std::size_t separator) {
  std::size_t end = separator;
  while (end > 0 && is_blank(text[end - 1])) --end;
  Key key;
  if (end > 0 && (text[end - 1] == '"' || text[end - 1] == '\'')) {
    key.quote = text[end - 1];
    --end;
    key.escaped = key.quote == '"' && end > 0 && text[end - 1] == '\\';
    if (key.escaped) --end;
  } else if (end != separator && text[separator] == ':') {
    return std::nullopt;  // "name : value" is prose; "password = …" is not
  }
  std::size_t start = end;
  while (start > 0 && is_name_char(text[start - 1])) --start;
  if (start == end) return std::nullopt;
  if (key.quote != 0) {
    const std::string opening = key.escaped ? std::string("\\\"") : std::string(1, key.quote);
    if (start < opening.size() || text.substr(start - opening.size(), opening.size()) != opening) return std::nullopt;
  }
  key.in_query = start > 0 && std::string_view("?&#;").find(text[start - 1]) != std::string_view::npos;
  key.name = text.substr(start, end - start);
  return key;
}

// The content of a string that opens with `quote` at `start`, up to its closing quote or the end of the text.
std::optional<Cut> quoted_content(std::string_view text, std::size_t start, std::string_view quote) {
  const std::size_t content = start + quote.size();
  std::size_t end = content;
  const bool backslash_escapes = quote.size() == 1;  // inside escaped JSON text a backslash belongs to the quote
  while (end < text.size() && text.substr(end, quote.size()) != quote) {
    end += backslash_escapes && text[end] == '\\' ? 2U : 1U;  // an escaped quotation mark does not end the string
  }
  end = std::min(end, text.size());
  if (end == content) return std::nullopt;
  return Cut{content, end};
}

// The value after a secret key's separator.
std::optional<Cut> value_after(std::string_view text, std::size_t separator, const Key& key) {
  const std::size_t start = end_of_run(text, separator + 1, is_blank);
  if (start >= text.size()) return std::nullopt;
  if (key.escaped && text.substr(start, 2) == "\\\"") return quoted_content(text, start, "\\\"");
  if (!key.escaped && (text[start] == '"' || text[start] == '\'')) {
    return quoted_content(text, start, text.substr(start, 1));
  }
  if (text[start] == '{' || text[start] == '[') return std::nullopt;  // its own keys are looked at one by one
  if (key.quote == 0 && text[separator] == ':' && listed(kCredentialHeaders, ascii_lower(key.name))) {
    const auto end = std::min(text.find_first_of("\r\n\"\\)]}", start), text.size());
    if (end == start) return std::nullopt;
    return Cut{start, end};
  }
  std::size_t end = start;
  while (end < text.size() && !ends_value(text[end])) ++end;
  const std::string_view value = text.substr(start, end - start);
  if (value.empty() || value == "null" || value == "true" || value == "false" || value == "None") return std::nullopt;
  // A number or a bare word under a quoted key becomes a string, so that the JSON or the dict still reads.
  if (key.escaped) return Cut{start, end, R"(\"[redacted]\")"};
  if (key.quote == '"') return Cut{start, end, R"("[redacted]")"};
  if (key.quote == '\'') return Cut{start, end, "'[redacted]'"};
  return Cut{start, end};
}

std::optional<Cut> secret_value_at(std::string_view text, std::size_t i) {
  if (text[i] != ':' && text[i] != '=') return std::nullopt;
  const auto key = key_before(text, i);
  if (!key) return std::nullopt;
  bool secret = false;
  if (key->quote != 0) {
    secret = is_secret_key(key->name);
  } else if (text[i] == '=') {
    secret = key->in_query ? is_secret_query_key(key->name) : is_secret_key(key->name);
  } else {
    // "Name: value" is also how prose reads ("Session: expired", "Unauthorized: …"): only names that cannot be prose.
    secret = listed(kCredentialHeaders, ascii_lower(key->name)) || has_secret_fragment(key->name);
  }
  return secret ? value_after(text, i, *key) : std::nullopt;
}

// Every stretch to replace in one reading of `text`, in order and apart.
std::vector<Cut> cuts_in(std::string_view text) {
  std::vector<Cut> cuts;
  std::size_t i = 0;
  while (i < text.size()) {
    std::optional<Cut> cut = user_information_at(text, i);
    if (!cut) cut = web_token_at(text, i);
    if (!cut) cut = scheme_credential_at(text, i);
    if (!cut) cut = secret_value_at(text, i);
    if (!cut) {
      ++i;
      continue;
    }
    cuts.push_back(*cut);
    i = cut->end;
    // A cut that ends on a key's sign ("Bearer next=client_secret=", "token=password=") took the key with it: the
    // value after the sign is that key's all the same.
    while (text[i - 1] == '=' || text[i - 1] == ':') {
      const auto value = secret_value_at(text, i - 1);
      if (!value || value->end <= i) break;
      cuts.push_back(*value);
      i = value->end;
    }
  }
  return cuts;
}

// A text with its %XX escapes decoded, each byte knowing where in the original text its escape (or itself) starts;
// `from` has one more entry, the end of the original text.
struct Decoded {
  std::string text;
  std::vector<std::size_t> from;
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One more level of decoding, or none when nothing in the text is escaped.
std::optional<Decoded> decoded_once(const Decoded& layer) {
  Decoded next;
  bool changed = false;
  const std::string& text = layer.text;
  for (std::size_t i = 0; i < text.size();) {
    next.from.push_back(layer.from[i]);
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      next.text.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      changed = true;
      i += 3;
    } else {
      next.text.push_back(text[i]);
      ++i;
    }
  }
  next.from.push_back(layer.from.back());
  if (!changed) return std::nullopt;
  return next;
}

// Secrets travel percent-encoded inside other parameters ("next=%2Fhome%3Ftoken%3D…", a sign-in redirect inside
// a redirect, a form body sent as text), sometimes twice: each level is decoded and read as well, and what it
// finds is cut from the text as written.
constexpr int kDeepestEncoding = 3;

// Cuts that overlap become one, which hides the whole of both.
std::vector<Cut> merged(std::vector<Cut> cuts) {
  std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.start < b.start; });
  std::vector<Cut> result;
  for (const Cut& cut : cuts) {
    if (!result.empty() && cut.start < result.back().end) {
      if (cut.end > result.back().end) result.back() = {result.back().start, cut.end};
    } else {
      result.push_back(cut);
    }
  }
  return result;
}

}  // namespace

std::string redact_text(std::string_view text) {
  std::vector<Cut> cuts = cuts_in(text);
  if (text.find('%') != std::string_view::npos) {
    Decoded layer{std::string(text), {}};
    for (std::size_t i = 0; i <= text.size(); ++i) layer.from.push_back(i);
    for (int level = 0; level < kDeepestEncoding; ++level) {
      auto next = decoded_once(layer);
      if (!next) break;
      layer = std::move(*next);
      for (const Cut& cut : cuts_in(layer.text)) cuts.push_back({layer.from[cut.start], layer.from[cut.end]});
    }
  }
  std::string out;
  std::size_t copied = 0;
  for (const Cut& cut : merged(std::move(cuts))) {
    out.append(text.substr(copied, cut.start - copied));
    out.append(cut.replacement);
    copied = cut.end;
  }
  out.append(text.substr(copied));
  return out;
}

void log_request(std::string_view target, std::string_view method, std::string_view url, const Headers& headers) {
  if (!log::enabled(log::Level::Debug, target)) return;
  log::debug(target, "http request",
             {{"method", method}, {"url", redact_url(url)}, {"headers", redact_headers(headers)}});
}

}  // namespace voro::net
