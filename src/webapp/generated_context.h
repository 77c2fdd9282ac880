#pragma once
// The configuration the desktop shell is built with: identity, windows, security policy, updater settings,
// default icon, command permissions and the embedded web interface. Built once at start-up and read-only after.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "webapp/asset_table.h"
#include "webapp/command_permissions.h"
#include "webapp/generated_tables.h"
#include "webapp/package_info.h"
#include "webapp/window_declarations.h"

namespace voro::webapp {

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // the update manifest, "<public web origin>/updates/latest.json"
  std::string pubkey;  // base64 of the minisign public-key file; empty when the build configured none
};

struct GeneratedContext {
  PackageInfo package;
  std::span<const WindowDeclaration> windows;  // in creation order
  std::string_view content_security_policy;
  UpdaterConfig updater;
  generated::IconImage default_icon;
  CommandPermissions permissions;
  AssetTable assets;
};

// Builds the context. A table the build generated broken throws std::invalid_argument; start-up treats any
// exception here as fatal.
std::shared_ptr<const GeneratedContext> build_context();

}  // namespace voro::webapp
