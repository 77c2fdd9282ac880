#include "base/app_paths.h"

#include <cstdlib>
#include <optional>

#include "base/text.h"

namespace voro {
namespace {

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0' || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

// The folder that holds the identifier's folder and the "Voro" folder.
std::filesystem::path data_root() {
  if (const auto xdg = env_text("XDG_DATA_HOME"); xdg && std::filesystem::path(*xdg).is_absolute()) return *xdg;
  if (const auto home = env_text("HOME")) return std::filesystem::path(*home) / ".local" / "share";
  std::error_code error;
  auto temp = std::filesystem::temp_directory_path(error);
  return error ? std::filesystem::path("/tmp") : temp;
}

bool equals_folding_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto ca = a[i];
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
    if (ca != b[i]) return false;
  }
  return true;
}

}  // namespace

std::filesystem::path app_support_path(std::string_view name) {
  return data_root() / std::string(kAppIdentifier) / std::string(name);
}

std::filesystem::path context_db_path() { return data_root() / "Voro" / "context.db"; }

bool is_voro_bundle_id(std::string_view bundle_id) {
  return equals_folding_ascii(bundle_id, kAppIdentifier) || equals_folding_ascii(bundle_id, kDevAppIdentifier);
}

}  // namespace voro
