#pragma once
// What the program asks its accessibility helper (voro-accessibility, which alone uses the accessibility library)
// and what the helper answers: one JSON record per line each way, read and written with the record kit. Every
// answer carries the id of its question, so that one that comes after its asker stopped waiting is known for what
// it is. Field texts are the user's content: the records mark them secret, and nothing here logs them.
//
//   {"id":7,"ask":{"type":"read_focused_field","pid":4242}}
//   {"id":7,"outcome":"answered","field":{"role":"AXTextField",...}}

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/desktop_actions.h"
#include "platform/focused_element.h"
#include "protocol/json/record.h"

namespace voro::platform {

// The element as the helper reads it; the application's and window's names are the program's to fill in.
const protocol::json::RecordDesc& describe(protocol::json::Tag<FocusFields>);
const protocol::json::EnumDesc& describe(protocol::json::Tag<TextEdit>);
const protocol::json::EnumDesc& describe(protocol::json::Tag<ElementKind>);

namespace linux_adapter {

// The focused element of the program with this process id.
struct ReadFocusedField {
  std::int32_t pid = 0;
};

// FocusedElement::replace_text in that program's focused element.
struct EditFocusedField {
  std::int32_t pid = 0;
  std::int32_t offset = 0;
  std::string text;
  std::string replacement;
};

// UiElements::click.
struct ClickControl {
  std::string app;
  ElementKind kind = ElementKind::kButton;
  std::string name;
};

struct HelperAsk : std::variant<ReadFocusedField, EditFocusedField, ClickControl> {
  using variant::variant;
};

struct HelperQuestion {
  std::uint64_t id = 0;
  HelperAsk ask;
};

// How the helper took a question.
enum class HelperOutcome : std::uint8_t {
  kAnswered,
  kNoBus,  // no accessibility bus answers: the question did not run
  kLost,   // the helper's connection to the bus was lost: the question did not run, and the helper ends
};

struct HelperAnswer {
  std::uint64_t id = 0;
  HelperOutcome outcome = HelperOutcome::kAnswered;
  std::optional<FocusFields> field;    // a read that found the focused element
  std::optional<TextEdit> edit;        // what became of an edit
  std::optional<bool> clicked;         // whether a control was found and clicked...
  std::optional<std::string> failure;  // ... or why the one found could not be
};

// The longest line either side writes or reads, its end not counted: far above a question or answer of fields cut
// to their most characters, and a bound on what a side that went wrong can make the other hold.
inline constexpr std::size_t kMostHelperLineBytes = 1 << 20;

// The lines in what one side reads from the other, read a piece at a time. A line, finished or not, longer than
// kMostHelperLineBytes ends the reading: the sides speak only whole records, and the rest cannot be trusted.
class HelperLines {
 public:
  // Adds what was read and answers the lines it finished, without their ends. Once a line grows too long,
  // too_long() says so and nothing more is taken.
  std::vector<std::string> add(std::string_view bytes);
  bool too_long() const { return too_long_; }

 private:
  std::string unfinished_;
  bool too_long_ = false;
};

const protocol::json::RecordDesc& describe(protocol::json::Tag<ReadFocusedField>);
const protocol::json::RecordDesc& describe(protocol::json::Tag<EditFocusedField>);
const protocol::json::RecordDesc& describe(protocol::json::Tag<ClickControl>);
const protocol::json::UnionDesc& describe(protocol::json::Tag<HelperAsk>);
const protocol::json::RecordDesc& describe(protocol::json::Tag<HelperQuestion>);
const protocol::json::EnumDesc& describe(protocol::json::Tag<HelperOutcome>);
const protocol::json::RecordDesc& describe(protocol::json::Tag<HelperAnswer>);

}  // namespace linux_adapter
}  // namespace voro::platform
