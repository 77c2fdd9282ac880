#include "platform/linux/atspi_ui_elements.h"

#include <chrono>
#include <string>

namespace voro::platform::linux_adapter {
namespace {

// A click may make a control do anything: its caller waits to learn whether it did.
constexpr std::chrono::milliseconds kClickLimit{5000};

}  // namespace

Result<bool, std::string> AtspiUiElements::click(std::string_view app, ElementKind kind, std::string_view name) {
  auto reply = helper_.ask(ClickControl{std::string(app), kind, std::string(name)}, kClickLimit);
  switch (reply.asked) {
    case Asked::Answered:
      if (reply.answer.failure) return err(std::move(*reply.answer.failure));
      return reply.answer.clicked.value_or(false);
    case Asked::NoBus: return false;
    case Asked::Unanswered: return err(std::string("the accessibility bus did not answer in time"));
    case Asked::Lost: return err(std::string("the accessibility connection was lost"));
    case Asked::TooLarge: return err(std::string("the control's name is too long to look for"));
  }
  return false;
}

}  // namespace voro::platform::linux_adapter
