#include "platform/linux/desktop_entries.h"

#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <system_error>

#include "base/text.h"

namespace voro::platform::linux_adapter {
namespace {

namespace fs = std::filesystem;

constexpr const char* kGroup = "Desktop Entry";
// Entries are a few hundred bytes; a larger file is not one.
constexpr std::uintmax_t kMaxEntryBytes = 64 * 1024;

std::vector<std::string> string_list(GKeyFile* file, const char* key) {
  std::vector<std::string> values;
  gchar** list = g_key_file_get_string_list(file, kGroup, key, nullptr, nullptr);
  if (list == nullptr) return values;
  for (gchar** value = list; *value != nullptr; ++value) values.emplace_back(*value);
  g_strfreev(list);
  return values;
}

std::string string_value(GKeyFile* file, const char* key) {
  gchar* value = g_key_file_get_string(file, kGroup, key, nullptr);
  if (value == nullptr) return {};
  std::string text(value);
  g_free(value);
  return text;
}

// The entry's id, lower-cased: its path below "applications" without ".desktop", folders joined with "-".
std::string entry_id(const fs::path& relative) {
  std::string id;
  for (const auto& part : relative) {
    if (!id.empty()) id += '-';
    id += part.string();
  }
  return ascii_lower(id.substr(0, id.size() - std::string_view(".desktop").size()));
}

fs::file_time_type stamp_of(const fs::path& folder) {
  std::error_code error;
  const auto stamp = fs::last_write_time(folder, error);
  return error ? fs::file_time_type::min() : stamp;
}

}  // namespace

std::vector<fs::path> xdg_data_dirs() {
  std::vector<fs::path> dirs;
  const char* home_data = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (home_data != nullptr && *home_data == '/') dirs.emplace_back(home_data);
  else if (home != nullptr && *home == '/') dirs.emplace_back(fs::path(home) / ".local" / "share");
  const char* system = std::getenv("XDG_DATA_DIRS");
  std::string_view listed = system != nullptr && *system != '\0' ? system : "/usr/local/share:/usr/share";
  while (!listed.empty()) {
    const auto colon = listed.find(':');
    const auto dir = listed.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') dirs.emplace_back(dir);  // relative entries are invalid: ignored
    listed.remove_prefix(colon == std::string_view::npos ? listed.size() : colon + 1);
  }
  return dirs;
}

DesktopEntries::DesktopEntries(std::vector<fs::path> data_dirs) {
  for (const auto& dir : data_dirs) folders_.push_back(dir / "applications");
}

void DesktopEntries::reload_if_changed() {
  std::vector<fs::file_time_type> stamps;
  for (const auto& folder : folders_) stamps.push_back(stamp_of(folder));
  if (loaded_ && stamps == stamps_) return;
  loaded_ = true;
  stamps_ = std::move(stamps);
  entries_.clear();
  std::set<std::string, std::less<>> seen;
  for (const auto& folder : folders_) {
    std::error_code error;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
      if (it->path().extension() == ".desktop" && it->is_regular_file(error) && it->file_size(error) <= kMaxEntryBytes) {
        files.push_back(it->path());
      }
    }
    std::sort(files.begin(), files.end());  // the directory's own order is not the same from one machine to the next
    for (const auto& file : files) {
      auto id = entry_id(file.lexically_relative(folder));
      if (!seen.insert(id).second) continue;
      GKeyFile* key_file = g_key_file_new();
      if (g_key_file_load_from_file(key_file, file.c_str(), G_KEY_FILE_NONE, nullptr) &&
          g_key_file_has_group(key_file, kGroup)) {
        auto summary = string_value(key_file, "Name") + "\n" + string_value(key_file, "GenericName") + "\n" +
                       string_value(key_file, "Comment");
        for (const auto& keyword : string_list(key_file, "Keywords")) summary += "\n" + keyword;
        entries_.push_back({.id = std::move(id),
                            .wm_class = ascii_lower(string_value(key_file, "StartupWMClass")),
                            .hidden = g_key_file_get_boolean(key_file, kGroup, "Hidden", nullptr) != FALSE,
                            .description = {.categories = string_list(key_file, "Categories"),
                                            .summary = std::move(summary)}});
      }
      g_key_file_free(key_file);
    }
  }
}

AppDescription DesktopEntries::describe(const std::vector<std::string>& names) {
  std::lock_guard lock(mutex_);
  reload_if_changed();
  for (const auto& name : names) {
    if (name.empty()) continue;
    const auto wanted = ascii_lower(name);
    for (const auto field : {&Entry::id, &Entry::wm_class}) {
      const auto found = std::ranges::find_if(entries_, [&](const Entry& entry) { return entry.*field == wanted; });
      if (found != entries_.end()) return found->hidden ? AppDescription{} : found->description;
    }
  }
  return {};
}

}  // namespace voro::platform::linux_adapter
