#include "services/minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace voro::services {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kKeyIdBytes = 8;
constexpr std::size_t kPublicKeyBytes = 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES;
constexpr std::size_t kSignatureBytes = 2 + kKeyIdBytes + crypto_sign_BYTES;

bool ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The lines of a small key or signature file, without line ends ("\n" or "\r\n").
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

const unsigned char* bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

bool verify(std::string_view signature, std::string_view message, const MinisignPublicKey& key) {
  return crypto_sign_verify_detached(bytes(signature), bytes(message), message.size(), key.key.data()) == 0;
}

}  // namespace

std::string_view signature_error_text(SignatureError error) {
  switch (error) {
    case SignatureError::InvalidPublicKey: return "the update public key is not a valid minisign public key";
    case SignatureError::InvalidSignature: return "the update signature is not a valid minisign signature";
    case SignatureError::UnsupportedAlgorithm: return "the update signature uses an unsupported algorithm";
    case SignatureError::KeyMismatch: return "the update was signed with a different key";
    case SignatureError::Mismatch: return "the update signature does not match the package";
    case SignatureError::TrustedCommentMismatch: return "the update signature's trusted comment was altered";
  }
  return "the update signature could not be checked";
}

Result<std::string, SignatureError> decode_base64(std::string_view text, SignatureError on_failure) {
  if (!ensure_sodium()) return err(on_failure);
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return err(on_failure);
  }
  out.resize(length);
  return out;
}

Result<MinisignPublicKey, SignatureError> parse_public_key_file(std::string_view file) {
  const auto lines = lines_of(file);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrustedPrefix)) return err(SignatureError::InvalidPublicKey);
  auto raw = decode_base64(lines[1], SignatureError::InvalidPublicKey);
  if (!raw) return err(raw.error());
  if (raw->size() != kPublicKeyBytes || raw->substr(0, 2) != "Ed") return err(SignatureError::InvalidPublicKey);
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, kKeyIdBytes);
  std::memcpy(key.key.data(), raw->data() + 2 + kKeyIdBytes, key.key.size());
  return key;
}

Result<void, SignatureError> verify_signature(std::string_view data, std::string_view signature_file,
                                              const MinisignPublicKey& key) {
  const auto lines = lines_of(signature_file);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    return err(SignatureError::InvalidSignature);
  }
  auto raw = decode_base64(lines[1], SignatureError::InvalidSignature);
  if (!raw) return err(raw.error());
  auto global = decode_base64(lines[3], SignatureError::InvalidSignature);
  if (!global) return err(global.error());
  if (raw->size() != kSignatureBytes || global->size() != crypto_sign_BYTES) {
    return err(SignatureError::InvalidSignature);
  }

  const std::string_view algorithm = std::string_view(*raw).substr(0, 2);
  const std::string_view key_id = std::string_view(*raw).substr(2, kKeyIdBytes);
  const std::string_view signature = std::string_view(*raw).substr(2 + kKeyIdBytes);
  if (algorithm != "Ed" && algorithm != "ED") return err(SignatureError::UnsupportedAlgorithm);
  if (std::memcmp(key_id.data(), key.key_id.data(), kKeyIdBytes) != 0) return err(SignatureError::KeyMismatch);

  if (algorithm == "ED") {
    std::string hash(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()), hash.size(), bytes(data), data.size(), nullptr,
                       0);
    if (!verify(signature, hash, key)) return err(SignatureError::Mismatch);
  } else if (!verify(signature, data, key)) {
    return err(SignatureError::Mismatch);
  }

  std::string signed_comment(signature);
  signed_comment += lines[2].substr(kTrustedPrefix.size());
  if (!verify(*global, signed_comment, key)) return err(SignatureError::TrustedCommentMismatch);
  return {};
}

}  // namespace voro::services
