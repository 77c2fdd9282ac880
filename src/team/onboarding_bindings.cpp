#include "team/onboarding_bindings.h"

#include <cstdint>
#include <optional>
#include <string>

#include "team/day_view_handoff.h"
#include "team/onboarding_commands.h"

namespace voro::team {

using ipc::app_handle;
using ipc::arg;
using ipc::optional_arg;
using ipc::state;

void register_onboarding_commands(ipc::Dispatcher& commands, net::Runtime& runtime, const Clock& clock) {
  const auto onboarding = [] { return state<OnboardingHandle>("onboarding"); };
  const auto snapshots = [] { return state<OnboardingHandoffSnapshotHandle>("snapshots"); };

  commands.sync("get_onboarding_status", get_onboarding_status, onboarding());
  commands.sync(
      "get_onboarding_step", [](OnboardingHandle& handle) { return get_onboarding_status(handle).step; },
      onboarding());
  commands.sync(
      "set_onboarding_step",
      [&clock](ipc::App& app, OnboardingHandle& handle, std::uint8_t step, std::optional<bool> completed,
               std::optional<bool> explicit_dismiss) {
        return set_onboarding_step(app, handle, clock, step, completed.value_or(false),
                                   explicit_dismiss.value_or(false));
      },
      app_handle(), onboarding(), arg<std::uint8_t>("step"), optional_arg<bool>("completed"),
      optional_arg<bool>("handoffRequiresExplicitDismiss"));
  commands.async(
      "continue_onboarding",
      [rt = &runtime](ipc::App& app, OnboardingHandle& handle) { return continue_onboarding(*rt, app, handle); },
      app_handle(), onboarding());
  commands.sync("sync_onboarding_permissions", sync_onboarding_permissions, app_handle(), onboarding());
  commands.sync("enter_app_after_auth", enter_app_after_auth, app_handle(), optional_arg<bool>("signedIn"));
  commands.sync("mark_playbook_skipped", mark_playbook_skipped, onboarding());
  commands.sync("reset_onboarding", reset_onboarding, app_handle(), onboarding(), snapshots());

  commands.sync("onboarding_handoff_peek", onboarding_handoff_peek, onboarding());
  commands.sync(
      "onboarding_handoff_snapshot_peek",
      [](OnboardingHandle& handle, OnboardingHandoffSnapshotHandle& held, const std::string& id) {
        return onboarding_handoff_snapshot_peek(handle, held, id);
      },
      onboarding(), snapshots(), arg<std::string>("handoffId"));
  commands.sync(
      "onboarding_handoff_publish_snapshot",
      [](ipc::App& app, OnboardingHandle& handle, OnboardingHandoffSnapshotHandle& held, const std::string& id,
         protocol::precall::PrecallDossierResponse dossier) {
        return onboarding_handoff_publish_snapshot(app, handle, held, id, std::move(dossier));
      },
      app_handle(), onboarding(), snapshots(), arg<std::string>("handoffId"),
      arg<protocol::precall::PrecallDossierResponse>("dossier"));
  commands.sync(
      "onboarding_handoff_ack",
      [](OnboardingHandle& handle, OnboardingHandoffSnapshotHandle& held, const std::string& id) {
        return onboarding_handoff_ack(handle, held, id);
      },
      onboarding(), snapshots(), arg<std::string>("handoffId"));
}

}  // namespace voro::team
