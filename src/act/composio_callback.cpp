#include "act/composio_callback.h"

#include <fmt/format.h>

#include "act/provider_results.h"
#include "browser_status/browser_status.h"

namespace voro::act {

std::string composio_redirect_uri(std::uint16_t port) {
  return fmt::format("http://127.0.0.1:{}{}", port, kComposioCallbackPath);
}

std::string composio_connected_response(std::string_view provider) {
  const std::string label = provider_label(provider);
  const std::string page = services::status_page_html(fmt::format("Voro — {} connected", label),
                                                      fmt::format("{} connected.", label),
                                                      "Return to Voro — you can close this tab.");
  return services::status_page_response("200 OK", page);
}

net::Task<Result<void, std::string>> wait_for_composio_callback(net::Runtime& runtime, net::OneShotListener& listener,
                                                                std::string provider, net::CancelToken stop) {
  const net::Deadline deadline = runtime.deadline_after(kComposioCallbackTimeLimit, stop);
  auto request = co_await listener.receive(runtime, deadline.token());
  if (!request) {
    listener.close();
    const auto& failure = request.error();
    if (failure.kind == net::ListenerError::Kind::Cancelled) {
      co_return err(std::string(deadline.expired() ? "Composio sign-in timed out" : "stopped"));
    }
    co_return err(fmt::format("accept: {}", failure.detail));
  }
  std::string answer = composio_connected_response(provider);
  auto written = co_await listener.reply(std::move(answer));
  listener.close();
  if (!written) co_return err(fmt::format("write: {}", written.error()));
  if (request->find(kComposioCallbackPath) == std::string::npos) co_return err(std::string("unexpected callback path"));
  co_return Result<void, std::string>{};
}

}  // namespace voro::act
