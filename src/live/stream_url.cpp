#include "live/stream_url.h"

#include <fmt/format.h>

#include "client/api_base_url.h"
#include "client/url_encode.h"
#include "net/url.h"

namespace voro::live {

Result<std::string, std::string> stream_url_for(std::string_view api_base, std::string_view call_id) {
  const auto base = net::websocket_base_from_api_base(api_base);
  if (!base) return err(fmt::format("unsupported Voro service URL: {}", api_base));
  // The id goes through the one path encoder: a UUID stays as it is, anything else cannot change the route.
  return fmt::format("{}/v1/calls/{}/stream", *base, client::percent_encode(call_id));
}

Result<std::string, std::string> stream_url(std::string_view call_id) {
  return stream_url_for(client::resolve_api_base_url(), call_id);
}

}  // namespace voro::live
