#include "actions/typing.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "base/log.h"
#include "base/text.h"

namespace voro::actions {
namespace {

constexpr std::string_view kTypingLogTarget = "voro_act::typing";

ActError clipboard_error(const std::string& reason) { return ActError::exec(fmt::format("clipboard: {}", reason)); }

PasteKey key_in_front(const InputPorts& input) {
  return input.paste_key_in_front ? input.paste_key_in_front() : PasteKey::kCtrlV;
}

// The first item's text, as programs on this desktop offer it.
std::optional<std::string> clipboard_text(platform::Pasteboard& pasteboard) {
  const auto item_types = pasteboard.item_types();
  if (!item_types || item_types->empty()) return std::nullopt;
  const auto& types = item_types->front();
  for (const std::string type : {"text/plain;charset=utf-8", "UTF8_STRING"}) {
    if (std::ranges::find(types, type) == types.end()) continue;
    auto data = pasteboard.read(0, type, kClipboardPreserveLimit);
    if (data && data->size() <= kClipboardPreserveLimit) return data;
  }
  return std::nullopt;
}

Result<void, ActError> press_paste_key(platform::KeyStrokes& keys, PasteKey key) {
  const bool insert = key == PasteKey::kShiftInsert;
  const platform::Key pressed = insert ? platform::Key{platform::EditingKey::kInsert} : platform::Key{U'v'};
  auto done = keys.press(pressed, platform::KeyModifiers{.control = !insert, .shift = key != PasteKey::kCtrlV});
  if (done) return {};
  if (done.error().kind == platform::KeyFailure::Kind::kNoKey) {
    return err(ActError::exec(fmt::format("no key for {}", paste_key_label(key))));
  }
  return err(ActError::exec(done.error().message));
}

std::mutex& preserving_paste_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto decoded = decode_utf8_at(text, i);
    i += decoded ? decoded->second : 1;  // an invalid byte counts as one replacement character
    ++count;
  }
  return count;
}

// The content step, the shortcut, the wait and the restore, with the snapshot already taken. The snapshot goes back
// only while the clipboard still holds what we put there: a copy the user made during the wait stays.
Result<void, ActError> paste_then_restore(const InputPorts& input, const ClipboardSnapshot& snapshot,
                                          const std::function<Result<void, ActError>()>& fill) {
  auto pasted = fill();
  const std::uint64_t ours = input.pasteboard.change_count();
  if (pasted) pasted = paste_from_clipboard(input);
  if (!pasted) {
    static_cast<void>(restore_clipboard(input.pasteboard, snapshot));
    return pasted;
  }
  input.clock.sleep_for(kPasteSettle);
  if (input.pasteboard.change_count() != ours) {
    log::info(kTypingLogTarget, "clipboard changed during paste; prior clipboard left as it is");
    return {};
  }
  if (auto restored = restore_clipboard(input.pasteboard, snapshot); !restored) {
    log::warn(kTypingLogTarget, "paste succeeded but prior clipboard could not be restored",
              {{"error", restored.error().text()}});
  }
  return {};
}

Result<void, ActError> preserving(const InputPorts& input, const std::function<Result<void, ActError>()>& fill) {
  std::lock_guard lock(preserving_paste_mutex());
  auto snapshot = read_clipboard(input.pasteboard);
  if (!snapshot) return err(std::move(snapshot).error());
  return paste_then_restore(input, *snapshot, fill);
}

}  // namespace

Result<ClipboardSnapshot, ActError> read_clipboard(platform::Pasteboard& pasteboard) {
  const auto item_types = pasteboard.item_types();
  if (!item_types) return err(ActError::exec(std::string(kClipboardUnreadable)));
  ClipboardSnapshot snapshot;
  std::uint64_t total = 0;
  std::size_t largest = 0;
  // Programs offer one text under several types (UTF8_STRING, text/plain, ...): the same bytes count once.
  const auto seen = [&snapshot](const platform::PasteboardItem& copy, const std::string& data) {
    const auto holds = [&data](const platform::PasteboardItem& item) {
      return std::any_of(item.entries.begin(), item.entries.end(), [&data](const auto& entry) { return entry.data == data; });
    };
    return holds(copy) || std::any_of(snapshot.items.begin(), snapshot.items.end(), holds);
  };
  for (std::size_t item = 0; item < item_types->size(); ++item) {
    platform::PasteboardItem copy;
    for (const auto& type : (*item_types)[item]) {
      // Enough to tell a repeat of data already kept, or that new data go past the limit.
      const auto room = static_cast<std::size_t>(std::max<std::uint64_t>(kClipboardPreserveLimit - total, largest));
      auto data = pasteboard.read(item, type, room);
      // A type whose data did not come (an owner that stopped answering, or answered too late) would be missing
      // from what is put back, and programs that paste only that type could no longer paste the user's copy.
      if (!data) return err(ActError::exec(std::string(kClipboardUnreadable)));
      if (!seen(copy, *data)) {
        total += data->size();
        largest = std::max(largest, data->size());
        if (total > kClipboardPreserveLimit) return err(ActError::exec(std::string(kClipboardTooLarge)));
      }
      copy.entries.push_back({type, std::move(*data)});
    }
    snapshot.items.push_back(std::move(copy));
  }
  return snapshot;
}

bool clipboard_not_preserved(const ActError& error) {
  const std::string text = error.text();
  return text == ActError::exec(std::string(kClipboardTooLarge)).text() ||
         text == ActError::exec(std::string(kClipboardUnreadable)).text();
}

Result<void, ActError> restore_clipboard(platform::Pasteboard& pasteboard, const ClipboardSnapshot& snapshot) {
  if (auto written = pasteboard.write_items(snapshot.items); !written) {
    log::debug(kTypingLogTarget, "clipboard restore refused", {{"error", written.error()}});
    return err(ActError::exec("restore rich clipboard failed"));
  }
  return {};
}

Result<void, ActError> restore_plain_text(platform::Pasteboard& pasteboard, std::string_view text) {
  if (auto written = pasteboard.write_text(text); !written) return err(clipboard_error(written.error()));
  return {};
}

Result<void, ActError> make_pastable_with(platform::Pasteboard& pasteboard, PasteKey key) {
  if (!pastes_primary(key)) return {};
  const auto text = clipboard_text(pasteboard);
  if (!text) return err(ActError::exec(std::string(kNoTextToPaste)));
  if (auto written = pasteboard.write_primary_text(*text); !written) return err(clipboard_error(written.error()));
  return {};
}

Result<void, ActError> leave_for_paste(platform::Pasteboard& pasteboard, std::string_view text, PasteKey key) {
  if (auto copied = restore_plain_text(pasteboard, text); !copied) return copied;
  return make_pastable_with(pasteboard, key);
}

Result<void, ActError> paste_from_clipboard(const InputPorts& input) {
  const PasteKey key = key_in_front(input);
  if (auto ready = make_pastable_with(input.pasteboard, key); !ready) return ready;
  return press_paste_key(input.keys, key);
}

Result<void, ActError> paste_preserving_clipboard(const InputPorts& input, std::string_view text) {
  return preserving(input, [&] { return restore_plain_text(input.pasteboard, text); });
}

Result<void, ActError> paste_prepared_preserving_clipboard(const InputPorts& input, const PrepareClipboard& prepare) {
  return preserving(input, [&]() -> Result<void, ActError> {
    if (auto prepared = prepare(input.pasteboard); !prepared) return err(ActError::exec(prepared.error()));
    return {};
  });
}

Result<void, ActError> paste_file(const InputPorts& input, const std::string& path) {
  return preserving(input, [&]() -> Result<void, ActError> {
    if (!is_valid_utf8(path)) return err(ActError::invalid_params("attachment path is not valid UTF-8"));
    if (auto written = input.pasteboard.write_file(path); !written) {
      log::debug(kTypingLogTarget, "attachment refused by the clipboard", {{"error", written.error()}});
      return err(ActError::exec("could not place attachment on clipboard"));
    }
    return {};
  });
}

Result<std::string, ActError> paste(const InputPorts& input, const nlohmann::json& params) {
  const auto text = params.find("text");
  if (text == params.end() || !text->is_string()) {
    if (auto pasted = paste_from_clipboard(input); !pasted) return err(std::move(pasted).error());
    return std::string("Pasted from clipboard");
  }
  const auto& value = text->get_ref<const std::string&>();
  if (auto written = restore_plain_text(input.pasteboard, value); !written) return err(std::move(written).error());
  if (auto pasted = paste_from_clipboard(input); !pasted) return err(std::move(pasted).error());
  return fmt::format("Pasted {} chars", scalar_count(value));
}

Result<std::string, ActError> type_text(const InputPorts& input, const nlohmann::json& params) {
  const auto text = params.find("text");
  if (text == params.end() || !text->is_string()) {
    return err(ActError::invalid_params("type_text requires 'text' param"));
  }
  const auto& value = text->get_ref<const std::string&>();
  if (auto pasted = paste_preserving_clipboard(input, value); !pasted) return err(std::move(pasted).error());
  return fmt::format("Typed {} chars into focused field", scalar_count(value));
}

void bind_typing_actions(ActionPorts& ports, const InputPorts& input) {
  ports.paste = [input](const nlohmann::json& params) { return paste(input, params); };
  ports.type_text = [input](const nlohmann::json& params) { return type_text(input, params); };
}

}  // namespace voro::actions
