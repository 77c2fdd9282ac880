#pragma once
// The one private virtual X server (1280 x 800) and session bus of a benchmark run, with GTK started on it and the
// application context built: every desktop benchmark of the runner shares it, since GTK opens one display per
// process.

#include <gtk/gtk.h>

#include <memory>

#include "support/desktop_session.h"
#include "webapp/generated_context.h"

namespace voro::bench {

struct Desktop {
  testing::DesktopSession session;
  std::shared_ptr<const webapp::GeneratedContext> context;
  bool ready = false;

  Desktop() {
    if (!session.ready() || !gtk_init_check(nullptr, nullptr)) return;
    context = webapp::build_context();
    ready = true;
  }
};

inline Desktop& desktop() {
  static Desktop instance;
  return instance;
}

}  // namespace voro::bench
