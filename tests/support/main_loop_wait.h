#pragma once
// Waiting on the GTK main loop in tests and benchmarks of the real windows: spin it until a condition holds, with
// a time-out that only matters when something is broken.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace voro::testing {

// Generous, so that a loaded machine with two cores passes: page loads start web processes, and every wait ends
// early at the event it waits for.
inline constexpr std::chrono::milliseconds kEventTimeout{60'000};

// Spins the main loop until `done` holds or the time-out passes; answers whether it holds.
template <class Predicate>
bool spin_until(Predicate done, std::chrono::milliseconds timeout = kEventTimeout) {
  bool expired = false;
  const guint timer = g_timeout_add(static_cast<guint>(timeout.count()), [](gpointer flag) -> gboolean {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
  }, &expired);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  if (!expired) g_source_remove(timer);
  return done();
}

// As spin_until, for a condition that no main loop event announces (a file another process writes): looks again
// every `interval` as well.
template <class Predicate>
bool poll_until(Predicate done, std::chrono::milliseconds interval = std::chrono::milliseconds(20)) {
  const guint ticker = g_timeout_add(static_cast<guint>(interval.count()), [](gpointer) -> gboolean {
    return G_SOURCE_CONTINUE;
  }, nullptr);
  const bool held = spin_until(std::move(done));
  g_source_remove(ticker);
  return held;
}

// The view shows one of our pages and has finished loading it.
inline bool page_loaded(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri != nullptr && !webkit_web_view_is_loading(view) && std::string_view(uri).starts_with("voro-app://");
}

// Writes what the view shows to a PNG file, for whoever looks at the build; answers whether the file exists.
inline bool save_snapshot(WebKitWebView* view, const std::string& path) {
  struct Request {
    std::string path;
    bool done = false;
  } request{path};
  webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                               [](GObject* source, GAsyncResult* result, gpointer data) {
                                 auto* out = static_cast<Request*>(data);
                                 cairo_surface_t* surface =
                                     webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                                 if (surface) {
                                   cairo_surface_write_to_png(surface, out->path.c_str());
                                   cairo_surface_destroy(surface);
                                 }
                                 out->done = true;
                               },
                               &request);
  return spin_until([&] { return request.done; }) && std::filesystem::exists(path);
}

}  // namespace voro::testing
