#include "support/test_jwt.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <vector>

namespace voro::testing {
namespace {
constexpr std::string_view kSigningKey = "voro-local-service-test-key";
}

std::string base64url(std::string_view bytes) {
  std::vector<unsigned char> encoded(4 * ((bytes.size() + 2) / 3) + 1);
  const int length = EVP_EncodeBlock(encoded.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  std::string text(encoded.begin(), encoded.begin() + length);
  std::replace(text.begin(), text.end(), '+', '-');
  std::replace(text.begin(), text.end(), '/', '_');
  text.erase(text.find_last_not_of('=') + 1);
  return text;
}

std::string make_test_jwt(const nlohmann::json& claims) {
  const std::string signing_input = base64url(R"({"alg":"HS256","typ":"JWT"})") + "." + base64url(claims.dump());
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int mac_length = 0;
  HMAC(EVP_sha256(), kSigningKey.data(), static_cast<int>(kSigningKey.size()),
       reinterpret_cast<const unsigned char*>(signing_input.data()), signing_input.size(), mac, &mac_length);
  return signing_input + "." + base64url(std::string_view(reinterpret_cast<const char*>(mac), mac_length));
}

nlohmann::json account_claims(std::chrono::system_clock::time_point expires_at) {
  return {{"sub", kTestUserId},
          {"team_id", kTestTeamId},
          {"agent_id", kTestAgentId},
          {"sales_role", "ae"},
          {"role", "member"},
          {"exp", std::chrono::duration_cast<std::chrono::seconds>(expires_at.time_since_epoch()).count()}};
}

}  // namespace voro::testing
