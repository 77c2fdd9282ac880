#pragma once
// The address of a call's WebSocket: the API base with its scheme turned into ws/wss, then
// "/v1/calls/<call id>/stream".

#include <string>
#include <string_view>

#include "base/result.h"

namespace voro::live {

// Against the configured API base.
Result<std::string, std::string> stream_url(std::string_view call_id);
// Against the given base; "unsupported Voro service URL: <base>" for a scheme other than http or https.
Result<std::string, std::string> stream_url_for(std::string_view api_base, std::string_view call_id);

}  // namespace voro::live
