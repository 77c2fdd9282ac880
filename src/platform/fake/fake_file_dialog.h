#pragma once
// File panels that answer at once with what the test chose (none: the user cancelled), recording what was asked.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_dialog.h"

namespace voro::platform::fake {

class FakeFileDialog final : public FileDialog {
 public:
  void open_file(std::string parent, std::optional<FileTypeFilter> filter, FileChoice done) override {
    std::optional<std::filesystem::path> chosen;
    {
      std::lock_guard lock(mutex_);
      parents_.push_back(std::move(parent));
      filters_.push_back(std::move(filter));
      chosen = choice_;
    }
    done(std::move(chosen));
  }
  void save_file(std::string parent, std::string suggested_name, FileChoice done) override {
    std::optional<std::filesystem::path> chosen;
    {
      std::lock_guard lock(mutex_);
      parents_.push_back(std::move(parent));
      suggested_names_.push_back(std::move(suggested_name));
      chosen = choice_;
    }
    done(std::move(chosen));
  }

  // Test controls.
  void choose(std::optional<std::filesystem::path> path) {
    std::lock_guard lock(mutex_);
    choice_ = std::move(path);
  }
  std::vector<std::optional<FileTypeFilter>> filters() const {
    std::lock_guard lock(mutex_);
    return filters_;
  }
  std::vector<std::string> suggested_names() const {
    std::lock_guard lock(mutex_);
    return suggested_names_;
  }
  // The window each panel was asked from, in order.
  std::vector<std::string> parents() const {
    std::lock_guard lock(mutex_);
    return parents_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> choice_;
  std::vector<std::optional<FileTypeFilter>> filters_;
  std::vector<std::string> suggested_names_;
  std::vector<std::string> parents_;
};

}  // namespace voro::platform::fake
