#include "client/api_base_url.h"

#include <cstdlib>

#include "base/text.h"

namespace voro::client {

std::string resolve_api_base_url() {
  const char* value = std::getenv("VORO_API_URL");
  if (value == nullptr || !is_valid_utf8(value)) return normalize_api_base_url(kBuiltInApiOrigin);
  return normalize_api_base_url(value);
}

std::string normalize_api_base_url(std::string_view url) {
  const auto end = url.find_last_not_of('/');
  return std::string(end == std::string_view::npos ? std::string_view{} : url.substr(0, end + 1));
}

}  // namespace voro::client
