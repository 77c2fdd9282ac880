// The record kit over the records the service answers with: the first byte picks the record, the rest is the body.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol/auth.h"
#include "protocol/composio.h"
#include "protocol/memory_profile.h"
#include "protocol/team.h"
#include "record_check.h"

namespace {

using voro::fuzz::read_and_round_trip;
namespace p = voro::protocol;

constexpr std::array<void (*)(std::string_view), 9> kReaders = {
    read_and_round_trip<nlohmann::json>,
    read_and_round_trip<p::AuthTokenResponse>,
    read_and_round_trip<p::EmailSignUpResponse>,
    read_and_round_trip<p::ApiErrorResponse>,
    read_and_round_trip<p::TeamListResponse>,
    read_and_round_trip<p::TeamMembersResponse>,
    read_and_round_trip<p::ComposioConnectionsResponse>,
    read_and_round_trip<p::ComposioExecuteResponse>,
    read_and_round_trip<p::memory::DealProfileResponse>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  kReaders[data[0] % kReaders.size()](body);
  return 0;
}
