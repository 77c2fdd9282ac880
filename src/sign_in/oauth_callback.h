#pragma once
// The browser's way back from the service's Google sign-in: a redirect to
// http://127.0.0.1:<port>/callback?oauth=1&state=...&completion_code=... on a one-shot loopback listener. The
// request is judged on its first line alone; a request for anything else gets no answer at all, the callback gets
// the status page saying whether sign-in went through.
//
//   auto callback = co_await client::wait_for_oauth_callback(runtime, *listener);  // at most 300 s
//   if (!callback) co_return err(callback.error());                                 // the user-facing text
//   if (callback->state != begin.state) ...

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "net/one_shot_listener.h"
#include "net/runtime.h"

namespace voro::client {

inline constexpr std::string_view kCallbackPath = "/callback";
inline constexpr std::chrono::seconds kCallbackTimeLimit{300};
inline constexpr std::string_view kCallbackTimedOut =
    "Sign-in timed out — finish in the browser or close the Google error page and try again";

struct OAuthCallback {
  std::string state;
  std::string completion_code;
};

// One request's verdict: what to write back (none: nothing, the connection is just closed) and the result.
struct CallbackVerdict {
  std::optional<std::string> answer;
  Result<OAuthCallback, std::string> outcome;
};

// Query-value decoding as the service's redirect encodes it: "+" is a space, "%XY" one character U+0000 to
// U+00FF (so a multi-byte escape is not recombined), and an escape that does not read as hex stays as it is.
std::string percent_decode(std::string_view text);

// The verdict on the bytes of the request's single read.
CallbackVerdict judge_oauth_callback(std::string_view request);

// Serves the first request that reaches the listener, waiting at most `limit` on the runtime's clock, and closes
// the listener.
net::Task<Result<OAuthCallback, std::string>> wait_for_oauth_callback(
    net::Runtime& runtime, net::OneShotListener& listener,
    std::chrono::steady_clock::duration limit = kCallbackTimeLimit);

}  // namespace voro::client
