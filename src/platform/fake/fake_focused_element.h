#pragma once
// A focused element that a test sets by hand. A test that needs a slow read installs a hook that runs before
// every read (and may block it). Its text takes pastes and edits as a field would.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"
#include "platform/focused_element.h"

namespace voro::platform::fake {

class FakeFocusedElement final : public FocusedElement {
 public:
  void set(std::optional<FocusFields> fields) {
    std::lock_guard lock(mutex_);
    fields_ = std::move(fields);
  }
  void set_before_read(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    before_read_ = std::move(hook);
  }

  // While true, reads find nothing, each lost with the connection.
  void set_lost(bool lost) {
    std::lock_guard lock(mutex_);
    lost_ = lost;
  }
  // While true, reads find nothing and the desktop counts as not answering.
  void set_unanswered(bool unanswered) {
    std::lock_guard lock(mutex_);
    unanswered_ = unanswered;
  }
  // Edits answer NotEditable while false.
  void set_editable(bool editable) {
    std::lock_guard lock(mutex_);
    editable_ = editable;
  }
  // Puts the text in as a paste would: over the selection, else at the caret, which then follows it.
  void paste(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (!fields_) return;
    const std::int32_t at = fields_->insertion_offset.value_or(static_cast<std::int32_t>(scalar_count(fields_->value)));
    const std::size_t from = byte_offset(fields_->value, at);
    fields_->value.replace(from, fields_->selected_text.size(), text);
    fields_->selected_text.clear();
    fields_->insertion_offset = at + static_cast<std::int32_t>(scalar_count(text));
  }

  std::optional<FocusFields> read_within(std::chrono::milliseconds limit) override {
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex_);
      hook = before_read_;
      last_limit_ = limit;
    }
    if (hook) hook();
    std::lock_guard lock(mutex_);
    ++reads_;
    if (unanswered_ || lost_) return std::nullopt;
    return fields_;
  }
  int reads() {
    std::lock_guard lock(mutex_);
    return reads_;
  }
  // The limit the read under way (or the last one) was given: a hook that stands for a desktop answering late
  // waits it out.
  std::chrono::milliseconds last_read_limit() {
    std::lock_guard lock(mutex_);
    return last_limit_;
  }

  TextEdit replace_text(std::int32_t offset, std::string_view text, std::string_view replacement) override {
    std::lock_guard lock(mutex_);
    if (!fields_ || !editable_) return TextEdit::NotEditable;
    std::string& value = fields_->value;
    const std::size_t from = byte_offset(value, offset);
    if (offset < 0 || from > value.size() || std::string_view(value).substr(from, text.size()) != text) {
      return TextEdit::NotThere;
    }
    value.replace(from, text.size(), replacement);
    fields_->insertion_offset = offset + static_cast<std::int32_t>(scalar_count(replacement));
    return TextEdit::Done;
  }

  bool lost() override {
    std::lock_guard lock(mutex_);
    return lost_;
  }
  bool unanswered() override {
    std::lock_guard lock(mutex_);
    return unanswered_;
  }

 private:
  // The byte where character `offset` begins; past the end when the text is shorter.
  static std::size_t byte_offset(std::string_view text, std::int32_t offset) {
    std::size_t at = 0;
    for (std::int32_t skipped = 0; skipped < offset; ++skipped) {
      if (at >= text.size()) return text.size() + 1;
      const auto decoded = decode_utf8_at(text, at);
      at += decoded ? decoded->second : 1;
    }
    return at;
  }

  std::mutex mutex_;
  std::optional<FocusFields> fields_;
  std::function<void()> before_read_;
  bool editable_ = true;
  bool lost_ = false;
  bool unanswered_ = false;
  int reads_ = 0;
  std::chrono::milliseconds last_limit_{0};
};

}  // namespace voro::platform::fake
