#pragma once
// What the desktop says a program is: the installed desktop entries (the "applications" folders of the XDG data
// folders), read on first use and again when one of those folders changes, looked up by the names a window gives
// its program. Only names compared against the entries found are used: a window's text never becomes a path.
//
//   DesktopEntries entries;
//   AppDescription what = entries.describe({"org.example.Vault", "Vault", "vault"});
//
// Any thread may call.

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foreground.h"

namespace voro::platform::linux_adapter {

// $XDG_DATA_HOME (else ~/.local/share), then $XDG_DATA_DIRS (else /usr/local/share and /usr/share), in that order
// of precedence.
std::vector<std::filesystem::path> xdg_data_dirs();

class DesktopEntries {
 public:
  explicit DesktopEntries(std::vector<std::filesystem::path> data_dirs = xdg_data_dirs());

  // The entry of the first name that one answers to, by its id (the file's name without ".desktop", a folder
  // below "applications" joined on with "-") or else by its StartupWMClass, ASCII letters compared without case;
  // an empty description when none does. An entry of an earlier data folder hides a later one of the same id, and
  // one marked Hidden answers to nothing.
  AppDescription describe(const std::vector<std::string>& names);

 private:
  struct Entry {
    std::string id;        // lower-cased
    std::string wm_class;  // lower-cased StartupWMClass, empty when none
    bool hidden = false;
    AppDescription description;
  };

  void reload_if_changed();

  std::mutex mutex_;
  std::vector<std::filesystem::path> folders_;
  std::vector<std::filesystem::file_time_type> stamps_;
  bool loaded_ = false;
  std::vector<Entry> entries_;
};

}  // namespace voro::platform::linux_adapter
