#pragma once
// Work handed to the main loop from any thread.
//
// GLib orders a source attached on one thread before its dispatch on the main thread with locks of its own: atomics
// inside a library that ThreadSanitizer does not instrument. Unseen, that order would make every task handed over
// look like a race between the thread that built it and the main thread, and hide the real races among them. The
// hand-off is told to the sanitizer here, the one place every such task passes; in other builds that costs nothing.

#include <glib.h>

#include <functional>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define VORO_TELLS_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VORO_TELLS_THREAD_SANITIZER 1
#endif
#endif
#ifdef VORO_TELLS_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace voro::platform::linux_adapter {

// Runs `task` once on the main loop at `priority`. A task the loop never reaches is destroyed with the loop.
inline void post_to_main_loop(std::function<void()> task, gint priority = G_PRIORITY_DEFAULT) {
  auto* posted = new std::function<void()>(std::move(task));
#ifdef VORO_TELLS_THREAD_SANITIZER
  __tsan_release(posted);
#endif
  g_idle_add_full(
      priority,
      [](gpointer data) -> gboolean {
#ifdef VORO_TELLS_THREAD_SANITIZER
        __tsan_acquire(data);
#endif
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      posted,
      [](gpointer data) {
#ifdef VORO_TELLS_THREAD_SANITIZER
        __tsan_acquire(data);
#endif
        delete static_cast<std::function<void()>*>(data);
      });
}

}  // namespace voro::platform::linux_adapter
