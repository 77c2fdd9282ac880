#pragma once
// The CLIPBOARD selection as the dictation clipboard, served by a thread and an X connection of its own. Pasting
// holds the main thread until the target program has read the clipboard, so an owner served by the main loop would
// never answer it. While we own a selection (CLIPBOARD, or PRIMARY with a text given to it) an invisible window of
// ours answers TARGETS, TIMESTAMP and every stored target (INCR for large data), alone or in a MULTIPLE request;
// reading another owner converts each target with a time limit. Destroying it hands what we own of the clipboard
// to a running clipboard manager (SAVE_TARGETS) first.
//
// The clipboard holds one item on X11: a snapshot has one item (or none when nobody owns the selection), and
// writing several items keeps the targets of the first. Without a display every write fails with
// "cannot open display" and the clipboard reads empty.

#include <chrono>
#include <memory>

#include "platform/pasteboard.h"

namespace voro::platform::linux_adapter {

struct X11ClipboardLimits {
  // How long one conversion (or one INCR chunk) of another owner may take.
  std::chrono::milliseconds conversion = std::chrono::milliseconds(1000);
  // How long the exit waits for a clipboard manager to copy what we own.
  std::chrono::milliseconds hand_over = std::chrono::milliseconds(3000);
};

class X11Clipboard final : public Pasteboard {
 public:
  explicit X11Clipboard(X11ClipboardLimits limits = {});
  ~X11Clipboard() override;
  X11Clipboard(const X11Clipboard&) = delete;
  X11Clipboard& operator=(const X11Clipboard&) = delete;

  std::optional<std::vector<std::vector<std::string>>> item_types() override;
  std::optional<std::string> read(std::size_t item, const std::string& type, std::size_t max_bytes) override;
  Result<void, std::string> write_items(const std::vector<PasteboardItem>& items) override;
  Result<void, std::string> write_text(std::string_view text) override;
  Result<void, std::string> write_file(const std::string& path) override;
  Result<void, std::string> write_primary_text(std::string_view text) override;
  std::uint64_t change_count() override;

  struct Owner;

 private:
  std::unique_ptr<Owner> owner_;
};

// text/uri-list and x-special/gnome-copied-files for one local file.
std::vector<PasteboardEntry> file_targets(const std::string& path);

}  // namespace voro::platform::linux_adapter
