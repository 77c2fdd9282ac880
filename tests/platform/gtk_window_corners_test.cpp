// The onboarding window is frameless and see-through with rounded corners: at a scale of 1 and of 2 it draws
// nothing outside the rounding, so the desktop behind it shows there, while inside its edges it is the page.
//
// The virtual X server runs no compositing manager, so the screen would show a see-through pixel as black whatever
// the page drew: the test reads what the page draws, alpha included, from the web view itself.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/linux/gtk_desktop_shell.h"
#include "support/desktop_session.h"
#include "support/main_loop_wait.h"
#include "support/temp_dir.h"
#include "webapp/generated_context.h"

// Last: Xlib's macros (None, Bool, Status) would rename what the headers above declare.
#include <gdk/gdkx.h>

namespace voro::platform::linux_adapter {
namespace {

using testing::page_loaded;
using testing::poll_until;
using testing::spin_until;

struct Pixel {
  std::uint8_t alpha = 0;
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

std::string text(const Pixel& p) {
  return "argb(" + std::to_string(p.alpha) + "," + std::to_string(p.red) + "," + std::to_string(p.green) + "," +
         std::to_string(p.blue) + ")";
}

// What the view draws into the window, in device pixels with its alpha: nothing is filled in under the page.
class DrawnPage {
 public:
  explicit DrawnPage(WebKitWebView* view) {
    bool done = false;
    struct Request {
      cairo_surface_t** surface;
      bool* done;
    } request{&surface_, &done};
    webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND,
                                 nullptr,
                                 [](GObject* source, GAsyncResult* result, gpointer data) {
                                   auto* out = static_cast<Request*>(data);
                                   *out->surface =
                                       webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                                   *out->done = true;
                                 },
                                 &request);
    spin_until([&] { return done; });
    if (surface_ != nullptr) cairo_surface_flush(surface_);
  }
  ~DrawnPage() {
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
  }
  DrawnPage(const DrawnPage&) = delete;
  DrawnPage& operator=(const DrawnPage&) = delete;

  bool read() const { return surface_ != nullptr && cairo_image_surface_get_format(surface_) == CAIRO_FORMAT_ARGB32; }
  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }
  Pixel at(int x, int y) const {
    const unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    std::uint32_t value = 0;
    std::memcpy(&value, row + x * 4, 4);
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  }

 private:
  cairo_surface_t* surface_ = nullptr;
};

// Whether the page shows the window's frame, the element with the rounded corners.
bool has_frame(WebKitWebView* view) {
  struct Outcome {
    bool done = false;
    bool found = false;
  } outcome;
  webkit_web_view_evaluate_javascript(
      view, "document.querySelector('main[data-route=\"onboarding\"]') !== null", -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
          out->found = jsc_value_to_boolean(value);
          g_object_unref(value);
        }
        out->done = true;
      },
      &outcome);
  spin_until([&] { return outcome.done; });
  return outcome.found;
}

TEST(GtkWindowCorners, OnboardingDrawsNothingOutsideItsRoundedCornersAtEachScale) {
  // Room for the window's declared 900x560 logical pixels at a scale of 2.
  testing::DesktopSession session("2400x1400x24");
  ASSERT_TRUE(session.ready()) << "Xvfb or dbus-daemon did not start";
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  const auto context = webapp::build_context();

  for (const int scale : {1, 2}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    gdk_x11_display_set_window_scale(gdk_display_get_default(), scale);
    testing::TempDir storage;
    // Every command fails: the page stays on its window frame, which is what holds the rounded corners.
    GtkDesktopShell shell(context,
                          [](IpcInvocation call, IpcResolver resolve) {
                            resolve(ipc_error_text("Command " + call.command + " not found"));
                          },
                          GtkShellOptions{storage.path() / "data", storage.path() / "cache", nullptr});
    ASSERT_TRUE(shell.create_declared_windows());
    ASSERT_TRUE(shell.windows().show("onboarding"));
    GtkWidget* window = GTK_WIDGET(shell.gtk_window("onboarding"));
    WebKitWebView* view = shell.web_view("onboarding");
    ASSERT_TRUE(spin_until([&] { return page_loaded(view); }));
    // The window composes with the desktop behind it: it has an alpha channel and paints no background of its own.
    EXPECT_EQ(gtk_widget_get_visual(window), gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)));
    EXPECT_TRUE(gtk_widget_get_app_paintable(window));
    ASSERT_EQ(gtk_widget_get_scale_factor(window), scale);

    // The page has drawn its frame once the middle of the window is opaque.
    const auto drawn = [&] {
      if (!has_frame(view)) return false;
      const DrawnPage page(view);
      return page.read() && page.at(page.width() / 2, page.height() / 2).alpha == 255;
    };
    ASSERT_TRUE(poll_until(drawn)) << "the onboarding page never drew";
    const DrawnPage page(view);
    ASSERT_EQ(page.width(), 900 * scale);
    ASSERT_EQ(page.height(), 560 * scale);

    // The rounding is 12 logical pixels: the very corner lies outside it, and a point along each edge just past it
    // lies within the page.
    const int right = page.width() - 1;
    const int bottom = page.height() - 1;
    const int past = 12 * scale + 2;
    struct Corner {
      const char* name;
      int x, y;            // outside the rounding
      int edge_x, edge_y;  // on the window's edge, past the rounding
    };
    for (const Corner& corner : {Corner{"top left", 0, 0, past, 0}, Corner{"top right", right, 0, right - past, 0},
                                 Corner{"bottom left", 0, bottom, past, bottom},
                                 Corner{"bottom right", right, bottom, right - past, bottom}}) {
      const Pixel outside = page.at(corner.x, corner.y);
      EXPECT_EQ(int{outside.alpha}, 0) << corner.name << " corner: " << text(outside);
      const Pixel edge = page.at(corner.edge_x, corner.edge_y);
      EXPECT_EQ(int{edge.alpha}, 255) << corner.name << " edge: " << text(edge);
    }
  }
}

}  // namespace
}  // namespace voro::platform::linux_adapter
