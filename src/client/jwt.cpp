#include "client/jwt.h"

#include <chrono>
#include <limits>

#include "base/base64.h"

namespace voro::client {
namespace {

std::optional<std::int64_t> expiry_seconds(const nlohmann::json& payload) {
  if (!payload.is_object()) return std::nullopt;
  const auto exp = payload.find("exp");
  if (exp == payload.end()) return std::nullopt;
  if (exp->is_number_unsigned()) {
    const auto value = exp->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  if (exp->is_number_integer()) return exp->get<std::int64_t>();
  return std::nullopt;
}

std::int64_t unix_seconds(const Clock& clock) {
  const auto since_epoch = clock.wall_now().time_since_epoch();
  if (since_epoch.count() < 0) return 0;
  return std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
}

}  // namespace

std::optional<nlohmann::json> decode_jwt_payload(std::string_view token) {
  const auto first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) return std::nullopt;
  const std::string_view piece = token.substr(first + 1, second - first - 1);
  auto bytes = base64url_decode(piece, Base64Padding::None);
  if (!bytes) bytes = base64url_decode(piece, Base64Padding::Canonical);
  if (!bytes) return std::nullopt;
  auto payload = nlohmann::json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
  if (payload.is_discarded()) return std::nullopt;
  return payload;
}

std::optional<std::string> jwt_claim(std::string_view token, std::string_view name) {
  const auto payload = decode_jwt_payload(token);
  if (!payload || !payload->is_object()) return std::nullopt;
  const auto member = payload->find(name);
  if (member == payload->end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

bool jwt_expires_within(std::string_view token, std::int64_t seconds, const Clock& clock) {
  const auto payload = decode_jwt_payload(token);
  if (!payload) return true;
  const auto exp = expiry_seconds(*payload);
  if (!exp) return true;
  std::int64_t threshold = 0;
  // exp - seconds beyond the 64-bit range: below it, every moment is past the threshold; above it, none is.
  if (__builtin_sub_overflow(*exp, seconds, &threshold)) return seconds > 0;
  return unix_seconds(clock) >= threshold;
}

}  // namespace voro::client
