#pragma once
// The file panels on GTK: GtkFileChooserNative (the desktop portal's panel where there is one), shown on the main
// thread however it was asked.

#include <gtk/gtk.h>

#include <functional>
#include <string_view>

#include "platform/file_dialog.h"

namespace voro::platform::linux_adapter {

// The program's window with a label, or null; asked on the main thread when a panel shows.
using WindowLookup = std::function<GtkWindow*(std::string_view label)>;

class GtkFileDialog final : public FileDialog {
 public:
  explicit GtkFileDialog(WindowLookup window_of) : window_of_(std::move(window_of)) {}

  void open_file(std::string parent, std::optional<FileTypeFilter> filter, FileChoice done) override;
  void save_file(std::string parent, std::string suggested_name, FileChoice done) override;

 private:
  WindowLookup window_of_;
};

}  // namespace voro::platform::linux_adapter
