// The focused-field reader under churn, as the program meets it: this process's own toolkit runs its main loop with
// its accessibility bridge on (its windows on the bus, as the program's are) and makes and destroys a field of its
// own over and over, another program's focused entry is destroyed and made anew round after round, and that
// program's window is closed and opened again every few rounds (a dictation's target window that closes before the
// paste), while a dictation's probe reads the focused field from a thread of its own through the accessibility
// helper. Nothing may crash, the toolkit may not complain of a widget it does not know (a sign of one used on a
// thread it does not belong to, or after it was destroyed), no read is lost with the helper, and the field is read
// again once the churn stops. Worth running under a sanitizer.

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/linux/accessibility_helper.h"
#include "platform/linux/atspi_focused_element.h"
#include "support/fields_window.h"

namespace voro::platform::linux_adapter {
namespace {

using namespace std::chrono_literals;
using voro::testing::FieldsWindow;

constexpr int kRounds = 300;
constexpr int kRoundsPerWindow = 50;

// The toolkit's and the object system's warnings and critical messages, counted and shown.
std::atomic<int> complaints{0};

void count_complaint(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data) {
  if ((level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) != 0) ++complaints;
  g_log_default_handler(domain, level, message, data);
}

bool is_entry(const std::optional<FocusFields>& fields) {
  return fields && fields->window_title == "Fields" && fields->role == "AXTextField" && fields->subrole.empty();
}

// A window of this process's toolkit whose field is replaced on every tick of the main loop; it never takes the
// focus from the other program's window.
class OwnChurn {
 public:
  OwnChurn() : window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)), box_(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0)) {
    gtk_window_set_accept_focus(GTK_WINDOW(window_), FALSE);
    gtk_window_set_focus_on_map(GTK_WINDOW(window_), FALSE);
    gtk_container_add(GTK_CONTAINER(window_), box_);
    gtk_widget_show_all(window_);
    tick_ = g_timeout_add(2, &OwnChurn::tick, this);
  }
  ~OwnChurn() {
    g_source_remove(tick_);
    gtk_widget_destroy(window_);
  }
  OwnChurn(const OwnChurn&) = delete;
  OwnChurn& operator=(const OwnChurn&) = delete;

 private:
  static gboolean tick(gpointer self) {
    auto* churn = static_cast<OwnChurn*>(self);
    if (churn->entry_ != nullptr) gtk_widget_destroy(churn->entry_);
    churn->entry_ = gtk_entry_new();
    gtk_box_pack_start(GTK_BOX(churn->box_), churn->entry_, FALSE, FALSE, 0);
    gtk_widget_show(churn->entry_);
    return G_SOURCE_CONTINUE;
  }

  GtkWidget* window_;
  GtkWidget* box_;
  GtkWidget* entry_ = nullptr;
  guint tick_ = 0;
};

TEST(AtspiStress, ReadsFromAThreadWhileFieldsAndWindowsComeAndGoBesideTheToolkit) {
  if (std::getenv("VORO_TEST_ACCESSIBILITY_BUS") == nullptr) GTEST_SKIP() << "no accessibility bus";
  g_log_set_default_handler(count_complaint, nullptr);
  // As the program starts its toolkit: with the bridge on.
  ::unsetenv("NO_AT_BRIDGE");
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  OwnChurn own;
  AccessibilityHelper helper(accessibility_helper_beside_program());
  AtspiFocusedElement focused(helper);
  std::atomic<bool> churning{true};
  std::atomic<int> entries_read{0};
  std::atomic<int> reads_lost{0};
  std::thread probe([&] {
    while (churning) {
      if (is_entry(focused.read())) ++entries_read;
      if (focused.lost()) ++reads_lost;
    }
  });

  std::string failure;
  std::thread driver([&] {
    std::optional<FieldsWindow> window;
    for (int round = 0; round < kRounds && failure.empty(); ++round) {
      if (round % kRoundsPerWindow == 0) {
        window.reset();
        window.emplace();
        if (const auto line = window->next_line(); line != "ready") failure = "the fields window said: " + line;
        continue;
      }
      if (const auto line = window->ask("renew"); line != "renewed") failure = "renew answered: " + line;
      std::this_thread::sleep_for(2ms);
    }
    churning = false;
    g_idle_add(+[](gpointer) -> gboolean {
      gtk_main_quit();
      return G_SOURCE_REMOVE;
    }, nullptr);
    // The last window stays until the field is read once more, after the churn.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (failure.empty() && !is_entry(focused.read())) {
      if (std::chrono::steady_clock::now() > deadline) failure = "the field was not read after the churn";
      std::this_thread::sleep_for(50ms);
    }
  });
  gtk_main();
  probe.join();
  driver.join();
  EXPECT_EQ(failure, "");
  EXPECT_GT(entries_read.load(), 0);
  EXPECT_EQ(reads_lost.load(), 0);
  EXPECT_EQ(complaints.load(), 0);
}

}  // namespace
}  // namespace voro::platform::linux_adapter
