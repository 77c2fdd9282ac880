#include "feature_flags/feature_flags.h"

#include <mutex>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace voro::services {
namespace {

// Held only for a lookup, a copy or a swap; new sets are built before it is taken.
std::mutex& enabled_mutex() {
  static std::mutex mutex;
  return mutex;
}

FeatureSet& enabled_set() {
  static FeatureSet set = beta_default_features();
  return set;
}

void replace_enabled(FeatureSet next) {
  FeatureSet& current = enabled_set();
  {
    std::lock_guard lock(enabled_mutex());
    current.swap(next);
  }
  // The old set is freed here, after the lock is released.
}

struct SurfaceCut {
  std::string_view flag;
  std::string_view window;
};
constexpr SurfaceCut kSurfaceCuts[] = {{kBuddyWindowFlag, "buddy"}, {kChatWindowFlag, "chat"}};

}  // namespace

FeatureSet beta_default_features() {
  FeatureSet defaults;
  for (std::string_view name : kBetaDefaultFeatures) defaults.emplace(name);
  return defaults;
}

FeatureSet merge_with_beta_defaults(const FeatureSet& names) {
  FeatureSet merged = beta_default_features();
  merged.insert(names.begin(), names.end());
  return merged;
}

void set_enabled(const std::vector<std::string>& names) {
  replace_enabled(names.empty() ? beta_default_features()
                                : merge_with_beta_defaults(FeatureSet(names.begin(), names.end())));
}

void sync_from_auth(const protocol::AuthTokenResponse& response) { set_enabled(response.features); }

bool is_enabled(std::string_view name) {
  const FeatureSet& current = enabled_set();
  std::lock_guard lock(enabled_mutex());
  return current.find(name) != current.end();
}

std::vector<std::string> enabled_list() {
  const FeatureSet& current = enabled_set();
  std::lock_guard lock(enabled_mutex());
  return {current.begin(), current.end()};
}

std::string feature_gate_text(std::string_view flag) {
  return fmt::format("feature `{}` is not enabled for this team", flag);
}

Result<void, std::string> feature_gate(std::string_view flag) {
  if (is_enabled(flag)) return {};
  return err(feature_gate_text(flag));
}

void apply_surface_cuts(platform::AppWindows& windows) {
  for (const SurfaceCut& cut : kSurfaceCuts) {
    if (is_enabled(cut.flag) || !windows.has_window(cut.window)) continue;
    // Start-up goes on whatever the windows answer.
    (void)windows.hide(cut.window);
    (void)windows.close(cut.window);
  }
}

void register_feature_flag_commands(ipc::Dispatcher& commands) {
  commands.sync("get_enabled_features", [] { return nlohmann::json{{"features", enabled_list()}}; });
}

}  // namespace voro::services
