#include "sign_in/pkce.h"

#include <array>

#include <openssl/sha.h>

#include "base/base64.h"
#include "base/random.h"

namespace voro::client {

namespace {
constexpr std::size_t kVerifierBytes = 32;
}  // namespace

std::string generate_pkce_verifier() {
  const auto bytes = random_bytes(kVerifierBytes);
  return base64url_encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string pkce_challenge(std::string_view verifier) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
  return base64url_encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

}  // namespace voro::client
