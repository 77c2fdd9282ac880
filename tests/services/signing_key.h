#pragma once
// A minisign key pair made for one test with the minisign tool, and signatures made with it.

#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/subprocess.h"
#include "services/minisign.h"
#include "support/temp_dir.h"

namespace voro::services::testing {

// `testing::` written inside voro::services finds this namespace first: let it reach the shared helpers too.
using namespace ::voro::testing;

class SigningKey {
 public:
  SigningKey() {
    const auto made = run_program({"minisign", "-G", "-W", "-p", public_file().string(), "-s", secret_file().string()});
    if (!made || made->exit_status != 0) throw std::runtime_error("minisign could not make a key pair");
  }

  // The text of the public-key file.
  std::string public_key_file() const { return read_file(public_file()).value(); }
  // The build setting's form: base64 of the whole public-key file.
  std::string public_key_setting() const { return base64(public_key_file()); }
  MinisignPublicKey public_key() const { return parse_public_key_file(public_key_file()).value(); }

  // The text of a signature file over `data`; `legacy` signs the bytes themselves instead of their hash.
  std::string sign(const std::string& data, bool legacy = false, const std::string& comment = "file:package") const {
    const auto message = dir_.path() / "message";
    const auto signature = dir_.path() / "message.minisig";
    std::ofstream(message, std::ios::binary) << data;
    std::vector<std::string> argv{"minisign", "-S", "-s", secret_file().string(), "-m", message.string(),
                                  "-x", signature.string(), "-t", comment};
    if (legacy) argv.push_back("-l");
    const auto signed_ = run_program(argv);
    if (!signed_ || signed_->exit_status != 0) throw std::runtime_error("minisign could not sign");
    return read_file(signature).value();
  }

  static std::string base64(const std::string& bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating zero
    return out;
  }

 private:
  std::filesystem::path public_file() const { return dir_.path() / "key.pub"; }
  std::filesystem::path secret_file() const { return dir_.path() / "key.sec"; }

  voro::testing::TempDir dir_;
};

}  // namespace voro::services::testing
