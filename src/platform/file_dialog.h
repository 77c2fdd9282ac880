#pragma once
// The system's file panels: pick one file to open, or a place to save one. Either may be asked from any thread;
// the answer comes once, from any thread: the chosen path, or none when the user cancelled. A panel belongs to the
// window that asked (`parent`, its label): it stays above it, also above a window kept above the others.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace voro::platform {

// Files shown in an open panel: a name for the user and the extensions it admits ("csv", without the dot).
struct FileTypeFilter {
  std::string name;
  std::vector<std::string> extensions;
};

using FileChoice = std::function<void(std::optional<std::filesystem::path>)>;

class FileDialog {
 public:
  virtual ~FileDialog() = default;
  virtual void open_file(std::string parent, std::optional<FileTypeFilter> filter, FileChoice done) = 0;
  virtual void save_file(std::string parent, std::string suggested_name, FileChoice done) = 0;
};

}  // namespace voro::platform
