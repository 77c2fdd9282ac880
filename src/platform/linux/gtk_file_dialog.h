#pragma once
// The file panels on GTK: GtkFileChooserNative (the desktop portal's panel where there is one), shown on the main
// thread however it was asked.

#include "platform/file_dialog.h"

namespace voro::platform::linux_adapter {

class GtkFileDialog final : public FileDialog {
 public:
  void open_file(std::optional<FileTypeFilter> filter, FileChoice done) override;
  void save_file(std::string suggested_name, FileChoice done) override;
};

}  // namespace voro::platform::linux_adapter
