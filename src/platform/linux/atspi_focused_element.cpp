#include "platform/linux/atspi_focused_element.h"

#include <chrono>
#include <string>
#include <utility>

#include "base/log.h"

namespace voro::platform::linux_adapter {
namespace {

// An edit waits longer than a read: once asked, it may take, and the caller should learn whether it did.
constexpr std::chrono::milliseconds kEditLimit{5000};

}  // namespace

std::optional<X11WindowIdentity> AtspiFocusedElement::front_window() {
  std::lock_guard lock(mutex_);
  if (!x_) {
    auto opened = X11Connection::open();
    if (!opened) return std::nullopt;
    x_.emplace(std::move(*opened));
  }
  const auto window = frontmost_top_level(*x_);
  return window ? window_identity(*x_, *window) : std::nullopt;
}

std::optional<FocusFields> AtspiFocusedElement::read_within(std::chrono::milliseconds limit) {
  auto front = front_window();
  if (!front || !front->pid) return std::nullopt;
  auto reply = helper_.ask(ReadFocusedField{*front->pid}, limit);
  if (reply.asked != Asked::Answered || !reply.answer.field) return std::nullopt;
  FocusFields fields = std::move(*reply.answer.field);
  fields.bundle_id = std::move(front->bundle_id);
  fields.app_name = std::move(front->app_name);
  fields.window_title = std::move(front->title);
  return fields;
}

TextEdit AtspiFocusedElement::replace_text(std::int32_t offset, std::string_view text, std::string_view replacement) {
  auto front = front_window();
  if (!front || !front->pid) return TextEdit::NotThere;
  const auto reply = helper_.ask(EditFocusedField{*front->pid, offset, std::string(text), std::string(replacement)},
                                 kEditLimit);
  switch (reply.asked) {
    case Asked::Answered: return reply.answer.edit.value_or(TextEdit::NotEditable);
    case Asked::NoBus: return TextEdit::NotThere;
    case Asked::Unanswered:
      log::warn("voro_desktop_lib::accessibility", "a field edit did not end in time and counts as not done",
                {{"limit_ms", kEditLimit.count()}});
      return TextEdit::NotEditable;
    case Asked::Lost:
    case Asked::TooLarge: return TextEdit::NotEditable;
  }
  return TextEdit::NotEditable;
}

}  // namespace voro::platform::linux_adapter
