#include "services/self_updater.h"

#include <fmt/format.h>

#include "protocol/json/record.h"
#include "services/update_feed.h"
#include "services/version_parts.h"

namespace voro::services {
namespace {

bool is_success(std::uint16_t status) { return status >= 200 && status < 300; }

}  // namespace

Result<SelfUpdater, std::string> SelfUpdater::build(const webapp::UpdaterConfig& config, std::string current_version,
                                                    HttpGet get, InstallLocation location) {
  if (config.endpoints.empty()) return err(std::string("the updater has no release feed endpoint"));
  if (config.pubkey.empty()) return err(std::string("the updater has no public key for update signatures"));
  auto file = decode_base64(config.pubkey, SignatureError::InvalidPublicKey);
  if (!file) return err(std::string(signature_error_text(file.error())));
  auto key = parse_public_key_file(*file);
  if (!key) return err(std::string(signature_error_text(key.error())));
  return SelfUpdater(config.endpoints, *key, std::move(current_version), std::move(get), std::move(location));
}

SelfUpdater::SelfUpdater(std::vector<std::string> endpoints, MinisignPublicKey key, std::string current_version,
                         HttpGet get, InstallLocation location)
    : endpoints_(std::move(endpoints)),
      key_(key),
      current_version_(std::move(current_version)),
      get_(std::move(get)),
      location_(std::move(location)) {}

std::vector<HttpHeader> SelfUpdater::headers(std::string_view accept) const {
  return {{"accept", std::string(accept)}, {"user-agent", fmt::format("voro-updater/{}", current_version_)}};
}

Result<std::optional<AvailableUpdate>, std::string> SelfUpdater::check() const {
  std::string failure;
  for (const std::string& endpoint : endpoints_) {
    auto offer = check_endpoint(endpoint);
    if (offer) return offer;
    failure = std::move(offer.error());
  }
  return err(std::move(failure));
}

Result<std::optional<AvailableUpdate>, std::string> SelfUpdater::check_endpoint(const std::string& endpoint) const {
  auto answer = get_(endpoint, headers("application/json"), GetLimit::Whole);
  if (!answer) return err(std::move(answer.error()));
  if (!is_success(answer->status)) {
    return err(fmt::format("the release feed answered with HTTP status {}", answer->status));
  }
  auto feed = protocol::json::parse<UpdateFeed>(answer->body);
  if (!feed) return err(fmt::format("the release feed is not valid: {}", feed.error().text()));

  const auto offered = parse_version_parts(feed->version);
  if (!offered) return err(fmt::format("the release feed offers an invalid version `{}`", feed->version));
  const auto running = parse_version_parts(current_version_);
  if (running && *offered <= *running) return std::optional<AvailableUpdate>();

  const auto package = feed->platforms.find(std::string(platform_target()));
  if (package == feed->platforms.end()) {
    return err(fmt::format("the release feed has no package for {}", platform_target()));
  }
  return std::optional<AvailableUpdate>(
      AvailableUpdate{std::move(feed->version), package->second.url, package->second.signature});
}

Result<std::string, std::string> SelfUpdater::download(const AvailableUpdate& update) const {
  auto answer = get_(update.url, headers("application/octet-stream"), GetLimit::WhileMoving);
  if (!answer) return err(std::move(answer.error()));
  if (!is_success(answer->status)) {
    return err(fmt::format("the update download answered with HTTP status {}", answer->status));
  }
  auto signature = decode_base64(update.signature, SignatureError::InvalidSignature);
  if (!signature) return err(std::string(signature_error_text(signature.error())));
  if (auto verified = verify_signature(answer->body, *signature, key_); !verified) {
    return err(std::string(signature_error_text(verified.error())));
  }
  return std::move(answer->body);
}

Result<void, std::string> SelfUpdater::install(std::string_view package) const {
  return install_package(package, location_);
}

}  // namespace voro::services
