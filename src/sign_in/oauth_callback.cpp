#include "sign_in/oauth_callback.h"

#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "base/unicode_text.h"
#include "browser_status/browser_status.h"

namespace voro::client {
namespace {

constexpr std::string_view kInvalidCallback = "Invalid OAuth loopback callback";

// The code points of the text; an invalid byte counts as U+FFFD.
std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto decoded = decode_utf8_at(text, i);
    if (!decoded) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    out.push_back(decoded->first);
    i += decoded->second;
  }
  return out;
}

std::optional<unsigned> hex_digit(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<unsigned>(c - U'0');
  if (c >= U'a' && c <= U'f') return static_cast<unsigned>(c - U'a' + 10);
  if (c >= U'A' && c <= U'F') return static_cast<unsigned>(c - U'A' + 10);
  return std::nullopt;
}

// The two characters after "%" read as an unsigned 8-bit hexadecimal number; one leading "+" is allowed.
std::optional<char32_t> escaped_byte(char32_t high, char32_t low) {
  if (high == U'+') {
    const auto digit = hex_digit(low);
    return digit ? std::optional<char32_t>(*digit) : std::nullopt;
  }
  const auto h = hex_digit(high);
  const auto l = hex_digit(low);
  if (!h || !l) return std::nullopt;
  return static_cast<char32_t>(*h * 16 + *l);
}

std::string answer(bool signed_in) {
  const std::string page =
      signed_in
          ? services::status_page_html("Voro — Signed in", "Signed in.", "Return to notch — you can close this tab.")
          : services::status_page_html("Voro — Sign-in failed", "Sign-in failed.", "Return to Voro and try again.");
  return services::status_page_response(signed_in ? "200 OK" : "400 Bad Request", page);
}

}  // namespace

std::string percent_decode(std::string_view text) {
  const std::vector<char32_t> chars = code_points(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (c == U'+') {
      out += ' ';
    } else if (c == U'%') {
      const char32_t high = i + 1 < chars.size() ? chars[i + 1] : U'0';
      const char32_t low = i + 2 < chars.size() ? chars[i + 2] : U'0';
      i += 2;
      if (const auto byte = escaped_byte(high, low)) {
        append_utf8(out, *byte);
      } else {
        out += '%';
        append_utf8(out, high);
        append_utf8(out, low);
      }
    } else {
      append_utf8(out, c);
    }
  }
  return out;
}

CallbackVerdict judge_oauth_callback(std::string_view request) {
  const std::string text = to_valid_utf8(request);
  std::string_view line = std::string_view(text).substr(0, text.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  const auto words = split_at(line, is_white_space);
  if (words.size() < 2 || words[0] != "GET" || words[1].substr(0, words[1].find('?')) != kCallbackPath) {
    return {std::nullopt, err(std::string(kInvalidCallback))};
  }

  std::string_view query;
  if (const auto mark = words[1].find('?'); mark != std::string_view::npos) {
    query = words[1].substr(mark + 1);
    query = query.substr(0, query.find('?'));
  }
  bool signed_in = false;
  OAuthCallback callback;
  while (true) {
    const auto amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    const auto eq = piece.find('=');
    const std::string_view key = piece.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
    if (key == "state") callback.state = percent_decode(value);
    if (key == "completion_code") callback.completion_code = percent_decode(value);
    if (key == "oauth") signed_in = value == "1";
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }

  CallbackVerdict verdict{answer(signed_in), std::move(callback)};
  if (!signed_in) verdict.outcome = err(std::string("Google sign-in did not complete"));
  else if (verdict.outcome->state.empty()) verdict.outcome = err(std::string("No OAuth state received"));
  else if (verdict.outcome->completion_code.empty())
    verdict.outcome = err(std::string("No OAuth completion code received"));
  return verdict;
}

net::Task<Result<OAuthCallback, std::string>> wait_for_oauth_callback(net::Runtime& runtime,
                                                                       net::OneShotListener& listener,
                                                                       std::chrono::steady_clock::duration limit) {
  const net::Deadline deadline = runtime.deadline_after(limit);
  auto request = co_await listener.receive(runtime, deadline.token());
  if (!request) {
    listener.close();
    const auto& failure = request.error();
    switch (failure.kind) {
      case net::ListenerError::Kind::Cancelled: co_return err(std::string(kCallbackTimedOut));
      case net::ListenerError::Kind::Accept: co_return err(fmt::format("accept: {}", failure.detail));
    }
  }
  CallbackVerdict verdict = judge_oauth_callback(*request);
  // The page is a courtesy to the browser: the flow's outcome does not depend on it reaching the user.
  if (verdict.answer) (void)co_await listener.reply(std::move(*verdict.answer));
  listener.close();
  co_return std::move(verdict.outcome);
}

}  // namespace voro::client
