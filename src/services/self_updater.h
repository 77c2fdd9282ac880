#pragma once
// The self-updater: asks the release feed whether a newer version exists, downloads its package for this
// platform, verifies the package's minisign signature over the whole archive with the configured key, and
// installs it by replacing the program's folder. Nothing is unpacked before the signature has been checked.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "services/minisign.h"
#include "services/package_install.h"
#include "webapp/generated_context.h"

namespace voro::services {

struct HttpAnswer {
  std::uint16_t status = 0;
  std::string body;
};

struct HttpHeader {
  std::string name;
  std::string value;
};

// How long one request may take. A stalled server must never hold an update command or the check loop: the feed
// answers whole within kUpdateRequestLimit, and a package download, which may take long on a slow line, ends
// once no byte has arrived for that long.
inline constexpr std::chrono::seconds kUpdateRequestLimit{30};
enum class GetLimit : unsigned char { Whole, WhileMoving };

// One GET request; the error is the transport's text (no answer at all). The shell hands in the HTTP client.
using HttpGet = std::function<Result<HttpAnswer, std::string>(
    const std::string& url, const std::vector<HttpHeader>& headers, GetLimit limit)>;

// What the feed offers for this platform, newer than the running version.
struct AvailableUpdate {
  std::string version;
  std::string url;
  std::string signature;  // base64 of the signature file, as the feed carries it
};

class SelfUpdater {
 public:
  // Fails when the configuration names no feed or no valid public key: the updater then refuses to run.
  static Result<SelfUpdater, std::string> build(const webapp::UpdaterConfig& config, std::string current_version,
                                                HttpGet get, InstallLocation location);

  // The feed's offer when it is newer than the running version, none when it is not. Endpoints are asked in
  // order; the first that answers decides, and the last failure is reported when none does.
  Result<std::optional<AvailableUpdate>, std::string> check() const;
  // The package's bytes, only once their signature has been verified.
  Result<std::string, std::string> download(const AvailableUpdate& update) const;
  // Replaces the installed program with the verified package.
  Result<void, std::string> install(std::string_view package) const;

 private:
  SelfUpdater(std::vector<std::string> endpoints, MinisignPublicKey key, std::string current_version, HttpGet get,
              InstallLocation location);
  Result<std::optional<AvailableUpdate>, std::string> check_endpoint(const std::string& endpoint) const;
  std::vector<HttpHeader> headers(std::string_view accept) const;

  std::vector<std::string> endpoints_;
  MinisignPublicKey key_;
  std::string current_version_;
  HttpGet get_;
  InstallLocation location_;
};

}  // namespace voro::services
