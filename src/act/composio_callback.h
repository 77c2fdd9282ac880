#pragma once
// The browser's way back after connecting an outside account: the service's sign-in redirects to
// http://127.0.0.1:3847/composio/callback, a fixed port the service knows. The one request that arrives is shown a
// page saying the provider is connected whatever it asked for (its query is the service's business, and the sync
// that follows decides what the user sees); only then is its path checked.
//
//   auto listener = net::OneShotListener::bind(co_await boost::asio::this_coro::executor, kComposioCallbackPort);
//   auto came_back = co_await act::wait_for_composio_callback(runtime, **listener, "gmail");  // at most 300 s

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "net/one_shot_listener.h"
#include "net/runtime.h"

namespace voro::act {

inline constexpr std::uint16_t kComposioCallbackPort = 3847;
inline constexpr std::string_view kComposioCallbackPath = "/composio/callback";
inline constexpr std::chrono::seconds kComposioCallbackTimeLimit{300};

// "http://127.0.0.1:{port}/composio/callback".
std::string composio_redirect_uri(std::uint16_t port);

// The page's whole HTTP answer, naming the provider by its label.
std::string composio_connected_response(std::string_view provider);

// Serves the first request to reach the listener within the limit (on the runtime's clock) and closes the
// listener: "Composio sign-in timed out", "accept: {}", "write: {}" or "unexpected callback path" when the
// request's single read does not hold the callback path. A fired `stop` ends the wait early with "stopped".
net::Task<Result<void, std::string>> wait_for_composio_callback(net::Runtime& runtime, net::OneShotListener& listener,
                                                                std::string provider, net::CancelToken stop = {});

}  // namespace voro::act
