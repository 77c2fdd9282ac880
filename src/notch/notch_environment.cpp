#include "notch/notch_environment.h"

#include <pthread.h>

#include <cstring>
#include <system_error>
#include <thread>

#include "client/session_tokens.h"
#include "team/onboarding.h"

namespace voro::notch {
namespace {

// Stands in for the pointer until the program registers the desktop's own.
class NoPointer final : public platform::Pointer {
 public:
  std::optional<platform::PointerLocation> location() override { return std::nullopt; }
  bool primary_button_down() override { return false; }
  bool wait_for_motion(const platform::PointerLocation&, std::chrono::milliseconds) override { return false; }
  void wake() override {}
};

}  // namespace

bool notch_gate_open(const ipc::App& app) { return team::is_onboarding_complete(app) && client::has_account_session(); }

Result<void, std::string> start_named_thread(std::string name, std::function<void()> body) {
  try {
    std::thread([name = std::move(name), body = std::move(body)] {
      pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
      body();
    }).detach();
  } catch (const std::system_error& failure) {
    return err(std::string(failure.what()));
  }
  return {};
}

const NotchEnvironment& environment(const ipc::App& app) {
  if (const auto registered = app.states.get<NotchEnvironment>()) return *registered;
  static NoPointer no_pointer;
  static const NotchEnvironment fallback{system_clock(), no_pointer, notch_gate_open, start_named_thread, {}, {}, {}, {}};
  return fallback;
}

void sync_gateway_session(ipc::App& app) {
  if (const auto& sync = environment(app).sync_gateway_session) sync(app);
}

platform::DesktopWindows* notch_window(ipc::App& app) {
  const auto desktop = app.desktop.get();
  if (!desktop) return nullptr;
  auto& windows = desktop->windows();
  return windows.exists(kNotchWindowLabel) ? &windows : nullptr;
}

}  // namespace voro::notch
