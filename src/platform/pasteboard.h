#pragma once
// The desktop's general clipboard: a list of items, each offering its data in one or more types (MIME types on
// Linux). Writes replace the whole content. Implementations must be safe to call from any thread; failures carry
// the reason as a short English text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace voro::platform {

struct PasteboardEntry {
  std::string type;
  std::string data;

  bool operator==(const PasteboardEntry&) const = default;
};

struct PasteboardItem {
  std::vector<PasteboardEntry> entries;  // in the order the item lists its types

  bool operator==(const PasteboardItem&) const = default;
};

class Pasteboard {
 public:
  virtual ~Pasteboard() = default;
  // The types of every item, in order; empty for an empty clipboard; none when the content could not be listed
  // (its owner did not answer in time).
  virtual std::optional<std::vector<std::vector<std::string>>> item_types() = 0;
  // The data of one type of one item; none when it cannot be read. At most max_bytes + 1 bytes are taken, so a
  // longer answer tells the caller that the data exceed max_bytes without holding all of it.
  virtual std::optional<std::string> read(std::size_t item, const std::string& type, std::size_t max_bytes) = 0;
  // Makes these items the whole content; no items leave the clipboard empty.
  virtual Result<void, std::string> write_items(const std::vector<PasteboardItem>& items) = 0;
  // Makes the text (UTF-8) the only content.
  virtual Result<void, std::string> write_text(std::string_view text) = 0;
  // Makes one file, as a file URL, the only content.
  virtual Result<void, std::string> write_file(const std::string& path) = 0;
  // Makes the text (UTF-8) the primary selection as well, for programs that paste only that one (Shift+Insert or
  // a middle click); the clipboard is left as it is. Fails where the desktop has no primary selection.
  virtual Result<void, std::string> write_primary_text(std::string_view text) = 0;
  // Moves on at every change of the content, ours or another program's.
  virtual std::uint64_t change_count() = 0;
};

// The clipboard of a process without a desktop: empty, and every write refused.
class NoPasteboard final : public Pasteboard {
 public:
  std::optional<std::vector<std::vector<std::string>>> item_types() override {
    return std::vector<std::vector<std::string>>{};
  }
  std::optional<std::string> read(std::size_t, const std::string&, std::size_t) override { return std::nullopt; }
  Result<void, std::string> write_items(const std::vector<PasteboardItem>&) override { return err(refusal()); }
  Result<void, std::string> write_text(std::string_view) override { return err(refusal()); }
  Result<void, std::string> write_file(const std::string&) override { return err(refusal()); }
  Result<void, std::string> write_primary_text(std::string_view) override { return err(refusal()); }
  std::uint64_t change_count() override { return 0; }

 private:
  static std::string refusal() { return "no clipboard on this desktop"; }
};

}  // namespace voro::platform
