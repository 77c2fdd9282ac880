#include "product_events/product_events.h"

#include <string>
#include <utility>

#include "base/text.h"
#include "protocol/product_event.h"
#include "session/session_renewal.h"
#include "webapp/package_info.h"

namespace voro::services {
namespace {

constexpr std::string_view kProductEventPath = "/v1/metrics/product";

ipc::Task<Result<void, std::string>> send_product_event(net::Runtime& runtime, protocol::ProductEventArgs args) {
  const auto event = ClientProductEvent::from_name(trim(args.name));
  if (!event) co_return err(std::string(kNotAllowlistedText));
  protocol::ProductEventRequest request{
      .name = std::string(event->name()),
      .surface = std::move(args.surface),
      .state = std::move(args.state),
      .detection = std::move(args.detection),
      .app_version = webapp::kPackageInfo.version.to_string(),
      .platform = std::string(kProductEventPlatform),
  };
  auto client = co_await client::voro_client_with_session(runtime);
  if (!client) co_return err(std::move(client.error()));
  std::string path(kProductEventPath);
  auto answer = co_await client->post_json<protocol::ProductEventResponse>(std::move(path), std::move(request),
                                                                           client::Auth::Bearer);
  // The service's "ok" is not looked at: an event that reached it counts as sent.
  if (!answer) co_return err(answer.error().text());
  co_return Result<void, std::string>{};
}

}  // namespace

std::optional<ClientProductEvent> ClientProductEvent::from_name(std::string_view name) {
  for (std::size_t index = 0; index < kProductEventNames.size(); ++index) {
    if (kProductEventNames[index] == name) return ClientProductEvent(index);
  }
  return std::nullopt;
}

void register_product_event_commands(ipc::Dispatcher& commands, net::Runtime& runtime) {
  commands.async(
      "product_event",
      [&runtime](protocol::ProductEventArgs args) { return send_product_event(runtime, std::move(args)); },
      ipc::arg<protocol::ProductEventArgs>("args"));
}

}  // namespace voro::services
