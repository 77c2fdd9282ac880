#include "services/minisign.h"

#include <gtest/gtest.h>

#include "services/signing_key.h"

namespace voro::services {
namespace {

using testing::SigningKey;

class MinisignTest : public ::testing::Test {
 protected:
  // Replaces line `index` of a signature file.
  static std::string with_line(const std::string& file, std::size_t index, const std::string& line) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = file.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(file.substr(start, end - start));
    }
    lines.at(index) = line;
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
  }

  SigningKey key_;
  std::string data_ = std::string("package bytes\0with a zero", 25);
};

TEST_F(MinisignTest, AcceptsBothSignatureFormsFromTheTool) {
  const auto key = key_.public_key();
  EXPECT_TRUE(verify_signature(data_, key_.sign(data_), key));
  EXPECT_TRUE(verify_signature(data_, key_.sign(data_, /*legacy=*/true), key));
  // The configured form decodes to the same key.
  const auto file = decode_base64(key_.public_key_setting(), SignatureError::InvalidPublicKey);
  ASSERT_TRUE(file);
  EXPECT_EQ(*file, key_.public_key_file());
}

TEST_F(MinisignTest, RefusesTamperingAndForeignKeys) {
  const auto key = key_.public_key();
  const std::string signature = key_.sign(data_);
  std::string tampered = data_;
  tampered[3] ^= 1;
  EXPECT_EQ(verify_signature(tampered, signature, key).error(), SignatureError::Mismatch);
  EXPECT_EQ(verify_signature(tampered, key_.sign(data_, true), key).error(), SignatureError::Mismatch);
  EXPECT_EQ(verify_signature(data_.substr(0, 10), signature, key).error(), SignatureError::Mismatch);

  const SigningKey other;
  EXPECT_EQ(verify_signature(data_, other.sign(data_), key).error(), SignatureError::KeyMismatch);
  // The same key id with other key bytes still fails on the signature itself.
  MinisignPublicKey impostor = other.public_key();
  impostor.key_id = key.key_id;
  EXPECT_EQ(verify_signature(data_, signature, impostor).error(), SignatureError::Mismatch);

  EXPECT_EQ(verify_signature(data_, with_line(signature, 2, "trusted comment: file:other"), key).error(),
            SignatureError::TrustedCommentMismatch);
}

TEST_F(MinisignTest, RefusesMalformedFiles) {
  const auto key = key_.public_key();
  const std::string signature = key_.sign(data_);
  EXPECT_EQ(verify_signature(data_, "", key).error(), SignatureError::InvalidSignature);
  EXPECT_EQ(verify_signature(data_, signature.substr(0, signature.size() / 2), key).error(),
            SignatureError::InvalidSignature);
  EXPECT_EQ(verify_signature(data_, with_line(signature, 1, "not base64!"), key).error(),
            SignatureError::InvalidSignature);
  EXPECT_EQ(verify_signature(data_, with_line(signature, 0, "comment: x"), key).error(),
            SignatureError::InvalidSignature);

  // An algorithm other than the two forms: "Ex" in place of "ED".
  const std::string line = signature.substr(signature.find('\n') + 1, 100);
  auto raw = decode_base64(line.substr(0, line.find('\n')), SignatureError::InvalidSignature).value();
  raw[1] = 'x';
  EXPECT_EQ(verify_signature(data_, with_line(signature, 1, SigningKey::base64(raw)), key).error(),
            SignatureError::UnsupportedAlgorithm);

  EXPECT_EQ(parse_public_key_file("RWQ\n").error(), SignatureError::InvalidPublicKey);
  EXPECT_EQ(parse_public_key_file("untrusted comment: k\nRWQ=\n").error(), SignatureError::InvalidPublicKey);
  EXPECT_TRUE(parse_public_key_file(key_.public_key_file()));
}

}  // namespace
}  // namespace voro::services
