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
    const std::size_t start = end_of_run(text, gap, is_space);  // the credential may stand on the next line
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

// The end of an HTML tag at `i` ("<td>", "</td>", "<td class=x>"), or none: a name of letters, digits and '-'
// after '<' or "</", then up to '>' nothing that breaks a line or opens another tag.
std::optional<std::size_t> tag_end_at(std::string_view text, std::size_t i) {
  constexpr std::size_t kLongestTag = 256;
  if (i >= text.size() || text[i] != '<') return std::nullopt;
  std::size_t at = i + 1;
  if (at < text.size() && text[at] == '/') ++at;
  if (at >= text.size() || !std::isalpha(static_cast<unsigned char>(text[at]))) return std::nullopt;
  for (; at < text.size() && at - i < kLongestTag; ++at) {
    if (text[at] == '>') return at + 1;
    if (text[at] == '<' || text[at] == '\n' || text[at] == '\r') return std::nullopt;
  }
  return std::nullopt;
}

// Where a value starts after its key's sign: past blanks, line breaks and the tags around it
// ("<td>client_secret</td><td>…", "<b>token:</b> …").
std::size_t value_start(std::string_view text, std::size_t from) {
  for (std::size_t i = from;;) {
    i = end_of_run(text, i, is_space);
    const auto tag_end = tag_end_at(text, i);
    if (!tag_end) return i;
    i = *tag_end;
  }
}

// A credential header's value: the rest of its line (or of the quotation, brackets or cell around it), the folded
// lines that go on with it, and the next line when the line holds no more than its scheme ("Bearer" then a break).
std::optional<Cut> header_value_at(std::string_view text, std::size_t start) {
  constexpr std::string_view kStops = "\r\n\"\\)]}<>";
  std::size_t end = std::min(text.find_first_of(kStops, start), text.size());
  for (;;) {
    const std::string_view so_far = trim(text.substr(start, end - start));
    const bool scheme_only = so_far.empty() || listed(kCredentialSchemes, ascii_lower(so_far));
    std::size_t next = end;
    if (next < text.size() && text[next] == '\r') ++next;
    if (next >= text.size() || text[next] != '\n') break;
    ++next;
    const bool folded = next < text.size() && is_blank(text[next]);
    if (!folded && !scheme_only) break;
    const std::size_t line = end_of_run(text, next, is_space);
    const std::size_t line_end = std::min(text.find_first_of(kStops, line), text.size());
    if (line_end == line) break;
    end = line_end;
  }
  if (trim(text.substr(start, end - start)).empty()) return std::nullopt;
  return Cut{start, end};
}

// Python's string prefixes before a quote: b'…', u'…', r'…', rb'…'.
std::size_t string_prefix_length(std::string_view text, std::size_t start) {
  constexpr std::string_view kPrefixLetters = "bBuUrRfF";
  std::size_t length = 0;
  while (length < 2 && start + length < text.size() &&
         kPrefixLetters.find(text[start + length]) != std::string_view::npos) {
    ++length;
  }
  const std::size_t quote = start + length;
  return length > 0 && quote < text.size() && (text[quote] == '\'' || text[quote] == '"') ? length : 0;
}

// The value after a secret key's separator.
std::optional<Cut> value_after(std::string_view text, std::size_t separator, const Key& key) {
  std::size_t start = value_start(text, separator + 1);
  if (start >= text.size()) return std::nullopt;
  if (key.escaped && text.substr(start, 2) == "\\\"") return quoted_content(text, start, "\\\"");
  if (!key.escaped) start += string_prefix_length(text, start);
  if (!key.escaped && (text[start] == '"' || text[start] == '\'')) {
    return quoted_content(text, start, text.substr(start, 1));
  }
  if (text[start] == '{' || text[start] == '[') return std::nullopt;  // its own keys are looked at one by one
  if (key.quote == 0 && !key.in_query && listed(kCredentialHeaders, ascii_lower(key.name))) {
    return header_value_at(text, start);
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

// "<td>client_secret</td><td>…</td>", "<dt>token</dt> <dd>…</dd>": a secret name alone in its element, and the
// text of the element after it.
std::optional<Cut> tagged_value_at(std::string_view text, std::size_t i) {
  if (text.substr(i, 2) != "</") return std::nullopt;
  std::size_t start = i;
  while (start > 0 && is_name_char(text[start - 1])) --start;
  if (start == i || start == 0 || text[start - 1] != '>' || !is_secret_key(text.substr(start, i - start))) {
    return std::nullopt;
  }
  std::size_t value = value_start(text, i);
  if (value < text.size() && text[value] == ':') value = value_start(text, value + 1);
  const std::size_t end = std::min(text.find('<', value), text.size());
  if (trim(text.substr(value, end - value)).empty()) return std::nullopt;
  return Cut{value, end};
}

std::optional<Cut> secret_value_at(std::string_view text, std::size_t i) {
  if (text[i] == '<') return tagged_value_at(text, i);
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
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::optional<Cut> cut = user_information_at(text, i);
    if (!cut) cut = web_token_at(text, i);
    if (!cut) cut = scheme_credential_at(text, i);
    if (!cut) cut = secret_value_at(text, i);
    // Every position is tried, also those inside or before a value just found: a value read too far ("sid=
    // Authorization=Bearer …") or the tags and blanks passed over on the way to it may hold a credential of their
    // own that runs on past it. Overlapping cuts become one.
    if (cut) cuts.push_back(*cut);
  }
  return cuts;
}

// A text with one level of its escapes undone, each byte knowing where in the original text its escape (or itself)
// starts; `from` has one more entry, the end of the original text.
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

// The number a run of digits in `base` spells, or none (also past the ASCII range, which no separator is in).
std::optional<char> ascii_number(std::string_view digits, int base) {
  if (digits.empty() || digits.size() > 6) return std::nullopt;
  int value = 0;
  for (const char c : digits) {
    const int digit = hex_value(c);
    if (digit < 0 || digit >= base) return std::nullopt;
    value = value * base + digit;
  }
  if (value >= 0x80) return std::nullopt;
  return static_cast<char>(value);
}

// One escape at `i` and how long it is: "%3D", "&quot;", "&#34;", "&#x22;", "\"", "\n", "\u0022". An escape of
// the escape character itself followed by more of the same ("%25253D", "&amp;amp;quot;", "\\\"") is undone to the
// end at once, as repeated decoding would, so that a secret encoded to any depth is read in one step.
std::optional<std::pair<char, std::size_t>> escape_at(std::string_view text, std::size_t i) {
  const auto rest = [&](std::size_t at) { return at < text.size() ? text.substr(at) : std::string_view(); };
  if (text[i] == '%') {
    std::size_t code = i + 1;
    while (rest(code).starts_with("25") && rest(code + 2).size() >= 2) code += 2;
    for (;; code -= 2) {  // the last "25" may itself be the code: "%25" alone is '%'
      if (code + 1 < text.size() && hex_value(text[code]) >= 0 && hex_value(text[code + 1]) >= 0) {
        return std::pair{static_cast<char>(hex_value(text[code]) * 16 + hex_value(text[code + 1])), code + 2 - i};
      }
      if (code == i + 1) return std::nullopt;
    }
  }
  if (text[i] == '&') {
    static constexpr std::array<std::pair<std::string_view, char>, 5> kNamed{
        {{"quot;", '"'}, {"apos;", '\''}, {"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}}};
    std::size_t name = i + 1;
    while (rest(name).starts_with("amp;") && rest(name + 4).find(';') != std::string_view::npos &&
           rest(name + 4).find(';') < 9) {
      name += 4;
    }
    for (;; name -= 4) {
      for (const auto& [entity, c] : kNamed) {
        if (rest(name).starts_with(entity)) return std::pair{c, name + entity.size() - i};
      }
      if (rest(name).starts_with("#")) {
        const auto end = rest(name).find(';');
        const bool hex = rest(name).starts_with("#x") || rest(name).starts_with("#X");
        if (end != std::string_view::npos) {
          if (auto c = ascii_number(text.substr(name + (hex ? 2 : 1), end - (hex ? 2 : 1)), hex ? 16 : 10)) {
            return std::pair{*c, name + end + 1 - i};
          }
        }
      }
      if (name == i + 1) return std::nullopt;
    }
  }
  if (text[i] == '\\') {
    std::size_t code = i + 1;
    while (code < text.size() && text[code] == '\\') ++code;
    if (code >= text.size()) return std::nullopt;
    static constexpr std::array<std::pair<char, char>, 6> kEscapes{
        {{'"', '"'}, {'\'', '\''}, {'/', '/'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'}}};
    for (const auto& [letter, c] : kEscapes) {
      if (text[code] == letter) return std::pair{c, code + 1 - i};
    }
    if (text[code] == 'u') {
      if (auto c = ascii_number(text.substr(code + 1, 4), 16); c && code + 5 <= text.size()) {
        return std::pair{*c, code + 5 - i};
      }
    }
  }
  return std::nullopt;
}

// One more level of decoding, or none when nothing in the text is escaped.
std::optional<Decoded> decoded_once(const Decoded& layer) {
  Decoded next;
  bool changed = false;
  const std::string& text = layer.text;
  for (std::size_t i = 0; i < text.size();) {
    next.from.push_back(layer.from[i]);
    const auto escape = std::string_view("%&\\").find(text[i]) != std::string_view::npos ? escape_at(text, i)
                                                                                          : std::nullopt;
    if (escape) {
      next.text.push_back(escape->first);
      changed = true;
      i += escape->second;
    } else {
      next.text.push_back(text[i]);
      ++i;
    }
  }
  next.from.push_back(layer.from.back());
  if (!changed) return std::nullopt;
  return next;
}

// Secrets travel escaped inside other texts: percent-encoded inside other parameters ("next=%2Fhome%3Ftoken%3D…",
// a sign-in redirect inside a redirect, a form body sent as text), as HTML entities in an error page
// ("{&quot;client_secret&quot;: …}"), as JSON escapes, and mixtures of them. Each level is decoded and read as
// well, and what it finds is cut from the text as written. One level undoes an escape to any depth
// (`escape_at`); the levels are for escapes of different kinds inside each other.
constexpr int kDeepestDecoding = 8;

// Cuts that overlap become one, which hides the whole of both; a cut inside another keeps the outer one.
std::vector<Cut> merged(std::vector<Cut> cuts) {
  std::stable_sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.start < b.start; });
  std::vector<Cut> result;
  for (const Cut& cut : cuts) {
    if (result.empty() || cut.start >= result.back().end) {
      result.push_back(cut);
    } else if (cut.end > result.back().end) {
      result.back() = {result.back().start, cut.end};
    }
  }
  return result;
}

}  // namespace

std::string redact_text(std::string_view text) {
  std::vector<Cut> cuts = cuts_in(text);
  if (text.find_first_of("%&\\") != std::string_view::npos) {
    Decoded layer{std::string(text), {}};
    for (std::size_t i = 0; i <= text.size(); ++i) layer.from.push_back(i);
    for (int level = 0; level < kDeepestDecoding; ++level) {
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
