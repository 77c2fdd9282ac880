// voro-accessibility: the program's accessibility helper, the one process of ours that uses the accessibility
// library (libatspi) to read and edit other programs' fields and click their controls. The library keeps state that
// is safe on one thread only, and the program's toolkit uses the same library to show the program's own windows on
// the bus: here it has a process of its own, so the two never meet, and a crash in the library costs the program one
// answer instead of its life. The program starts it beside itself and asks one question per line on standard input
// (accessibility_questions.h); it answers each on standard output, in order. It ends when its standard input ends,
// and after answering that its connection to the bus was lost (the library never connects twice in one process).
//
//   voro-accessibility

#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "base/write_signals.h"
#include "platform/linux/accessibility_questions.h"
#include "platform/linux/atspi_connection.h"
#include "platform/linux/atspi_controls.h"
#include "platform/linux/atspi_fields.h"

namespace voro::platform::linux_adapter {
namespace {

namespace json = protocol::json;

struct Helper {
  GMainLoop* loop = nullptr;
  int status = 0;
  HelperLines lines;

  void end(int with) {
    status = with;
    g_main_loop_quit(loop);
  }
};

void answer_with(HelperAnswer& answer, const HelperAsk& ask) {
  std::visit(
      [&](const auto& question) {
        using Question = std::decay_t<decltype(question)>;
        if constexpr (std::is_same_v<Question, ReadFocusedField>) {
          answer.field = read_focused_field(question.pid);
        } else if constexpr (std::is_same_v<Question, EditFocusedField>) {
          answer.edit = edit_focused_field(question);
        } else {
          auto clicked = click_control(question);
          if (clicked) {
            answer.clicked = *clicked;
          } else {
            answer.failure = std::move(clicked.error());
          }
        }
      },
      ask);
}

bool write_all(std::string_view text) {
  while (!text.empty()) {
    const auto written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

void take(Helper& helper, std::string_view line) {
  auto question = json::parse<HelperQuestion>(line);
  if (!question) {
    // Only the program writes here: a line it cannot have meant is a fault to show, not to guess around.
    std::fprintf(stderr, "voro-accessibility: unreadable question: %s\n", question.error().text().c_str());
    helper.end(2);
    return;
  }
  HelperAnswer answer;
  answer.id = question->id;
  switch (connect_atspi()) {
    case AtspiConnection::Ready: answer_with(answer, question->ask); break;
    case AtspiConnection::NoBus: answer.outcome = HelperOutcome::kNoBus; break;
    case AtspiConnection::Lost: answer.outcome = HelperOutcome::kLost; break;
  }
  auto text = json::to_text(answer);
  if (text.size() > kMostHelperLineBytes) {
    // The program would end a helper that wrote it: the question is answered without what made it so long.
    HelperAnswer shorter;
    shorter.id = answer.id;
    shorter.failure = "the answer is longer than an answer may be";
    text = json::to_text(shorter);
  }
  if (!write_all(text + '\n')) {
    helper.end(1);
  } else if (answer.outcome == HelperOutcome::kLost) {
    helper.end(0);
  }
}

gboolean on_input(GIOChannel*, GIOCondition, gpointer data) {
  auto& helper = *static_cast<Helper*>(data);
  char chunk[4096];
  for (;;) {
    // Read to the last whole line each time: the rest of a line waits for its end, and a loop that blocked on it
    // would not read the library's replies and signals meanwhile.
    const auto read = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (read < 0 && errno == EINTR) continue;
    if (read < 0 && errno == EAGAIN) return G_SOURCE_CONTINUE;
    if (read <= 0) {
      helper.end(read == 0 ? 0 : 1);
      return G_SOURCE_REMOVE;
    }
    for (const auto& line : helper.lines.add(std::string_view(chunk, static_cast<std::size_t>(read)))) {
      take(helper, line);
      if (!g_main_loop_is_running(helper.loop)) return G_SOURCE_REMOVE;
    }
    if (helper.lines.too_long()) {
      // Only the program writes here, and it never writes a line this long.
      std::fprintf(stderr, "voro-accessibility: a question is longer than %zu bytes\n", kMostHelperLineBytes);
      helper.end(2);
      return G_SOURCE_REMOVE;
    }
  }
}

}  // namespace
}  // namespace voro::platform::linux_adapter

int main() {
  using namespace voro::platform::linux_adapter;
  voro::treat_write_signals_as_errors();
  Helper helper;
  helper.loop = g_main_loop_new(nullptr, FALSE);
  GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
  g_io_channel_set_flags(input, G_IO_FLAG_NONBLOCK, nullptr);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, &helper);
  // The watch holds the channel from here on and lets it go when it is removed.
  g_io_channel_unref(input);
  g_main_loop_run(helper.loop);
  g_main_loop_unref(helper.loop);
  return helper.status;
}
