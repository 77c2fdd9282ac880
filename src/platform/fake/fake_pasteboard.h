#pragma once
// An in-memory clipboard: items with typed data, a change counter that moves at every write, types (or a whole
// content) that cannot be read and writes that fail on request. voro-ipc uses it as its clipboard.

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/pasteboard.h"

namespace voro::platform::fake {

class FakePasteboard final : public Pasteboard {
 public:
  // What the content looks like to the tests.
  std::vector<PasteboardItem> items() const {
    std::lock_guard lock(mutex_);
    return items_;
  }
  // The text of the first item's "text/plain;charset=utf-8" entry, if any.
  std::optional<std::string> text() const {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return std::nullopt;
    for (const auto& entry : items_.front().entries) {
      if (entry.type == kTextType) return entry.data;
    }
    return std::nullopt;
  }
  // Another program's copy: replaces the content and moves the counter.
  void copy_from_elsewhere(std::vector<PasteboardItem> items) {
    std::lock_guard lock(mutex_);
    items_ = std::move(items);
    ++changes_;
  }
  void set_unreadable(std::string type) {
    std::lock_guard lock(mutex_);
    unreadable_.insert(std::move(type));
  }
  // Whether the content can be listed, as with an owner that never answers.
  void set_unlisted(bool unlisted) {
    std::lock_guard lock(mutex_);
    unlisted_ = unlisted;
  }
  // Every later write fails with this reason; none makes them succeed again.
  void fail_writes(std::optional<std::string> reason) {
    std::lock_guard lock(mutex_);
    write_failure_ = std::move(reason);
  }
  std::optional<std::string> primary_text() const {
    std::lock_guard lock(mutex_);
    return primary_;
  }
  int reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
  }

  std::optional<std::vector<std::vector<std::string>>> item_types() override {
    std::lock_guard lock(mutex_);
    if (unlisted_) return std::nullopt;
    std::vector<std::vector<std::string>> types;
    for (const auto& item : items_) {
      auto& listed = types.emplace_back();
      for (const auto& entry : item.entries) listed.push_back(entry.type);
    }
    return types;
  }
  std::optional<std::string> read(std::size_t item, const std::string& type, std::size_t max_bytes) override {
    std::lock_guard lock(mutex_);
    ++reads_;
    if (item >= items_.size() || unreadable_.contains(type)) return std::nullopt;
    for (const auto& entry : items_[item].entries) {
      if (entry.type == type) return entry.data.substr(0, max_bytes + 1);
    }
    return std::nullopt;
  }
  Result<void, std::string> write_items(const std::vector<PasteboardItem>& items) override {
    return write([&] { items_ = items; });
  }
  Result<void, std::string> write_text(std::string_view text) override {
    return write([&] { items_ = {PasteboardItem{{{kTextType, std::string(text)}}}}; });
  }
  Result<void, std::string> write_file(const std::string& path) override {
    return write([&] { items_ = {PasteboardItem{{{"text/uri-list", "file://" + path}}}}; });
  }
  // The primary selection is not the clipboard: its writes leave the change counter alone.
  Result<void, std::string> write_primary_text(std::string_view text) override {
    std::lock_guard lock(mutex_);
    if (write_failure_) return err(*write_failure_);
    primary_ = std::string(text);
    return {};
  }
  std::uint64_t change_count() override {
    std::lock_guard lock(mutex_);
    return changes_;
  }

  static constexpr const char* kTextType = "text/plain;charset=utf-8";

 private:
  template <class F>
  Result<void, std::string> write(F change) {
    std::lock_guard lock(mutex_);
    if (write_failure_) return err(*write_failure_);
    change();
    ++changes_;
    return {};
  }

  mutable std::mutex mutex_;
  std::vector<PasteboardItem> items_;
  std::optional<std::string> primary_;
  std::set<std::string> unreadable_;
  bool unlisted_ = false;
  std::optional<std::string> write_failure_;
  std::uint64_t changes_ = 0;
  int reads_ = 0;
};

}  // namespace voro::platform::fake
