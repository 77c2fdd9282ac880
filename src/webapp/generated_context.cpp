#include "webapp/generated_context.h"

#include "webapp/build_settings.h"
#include "webapp/content_security_policy.h"

namespace voro::webapp {

std::shared_ptr<const GeneratedContext> build_context() {
  return std::make_shared<const GeneratedContext>(GeneratedContext{
      .package = kPackageInfo,
      .windows = window_declarations(),
      .content_security_policy = kContentSecurityPolicy,
      .updater = {{std::string(build_settings::kUpdaterEndpoint)}, std::string(build_settings::kUpdaterPubkey)},
      .default_icon = generated::default_icon(),
      .permissions = CommandPermissions::embedded(),
      .assets = AssetTable::embedded(),
  });
}

}  // namespace voro::webapp
