#pragma once
// Verification of minisign signatures over update packages (Ed25519 through libsodium): the plain form ("Ed",
// signing the bytes) and the pre-hashed form ("ED", signing their BLAKE2b-512 hash), the key id, and the global
// signature that binds the trusted comment to the signature.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace voro::services {

enum class SignatureError : std::uint8_t {
  InvalidPublicKey,
  InvalidSignature,
  UnsupportedAlgorithm,
  KeyMismatch,
  Mismatch,
  TrustedCommentMismatch,
};
std::string_view signature_error_text(SignatureError error);

struct MinisignPublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

// The bytes of standard base64 text; `on_failure` when the text is not base64.
Result<std::string, SignatureError> decode_base64(std::string_view text, SignatureError on_failure);

// The text of a minisign public-key file (an "untrusted comment:" line, then the base64 key line).
Result<MinisignPublicKey, SignatureError> parse_public_key_file(std::string_view file);

// Checks the text of a minisign signature file against `data` and the key. Everything is checked before the
// answer: algorithm, key id, the signature over the data, and the signature over the trusted comment.
Result<void, SignatureError> verify_signature(std::string_view data, std::string_view signature_file,
                                              const MinisignPublicKey& key);

}  // namespace voro::services
