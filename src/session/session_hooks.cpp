#include "session/session_hooks.h"

#include <memory>
#include <mutex>

namespace voro::client {
namespace {

// Registered once per application as a shared state; installing and copying take its lock briefly.
struct SessionHookTable {
  std::mutex mutex;
  SessionHooks hooks;
};

}  // namespace

void install_session_hooks(ipc::App& app, const std::function<void(SessionHooks&)>& edit) {
  const auto table = app.states.obtain<SessionHookTable>();
  std::lock_guard lock(table->mutex);
  edit(table->hooks);
}

SessionHooks session_hooks(const ipc::App& app) {
  auto table = app.states.get<SessionHookTable>();
  if (!table) return {};
  std::lock_guard lock(table->mutex);
  return table->hooks;
}

}  // namespace voro::client
