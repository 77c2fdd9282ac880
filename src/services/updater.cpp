#include "services/updater.h"

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/log.h"
#include "base/rfc3339.h"
#include "protocol/json/record.h"
#include "services/state_file.h"
#include "services/version_parts.h"

namespace voro::services {
namespace {

namespace json = protocol::json;

constexpr std::string_view kUpdaterLogTarget = "voro_desktop_lib::updater";

PersistedUpdaterState read_persisted(const std::filesystem::path& file) {
  auto text = read_owned_file(file);
  if (!text) return {};
  auto state = json::parse<PersistedUpdaterState>(*text);
  return state ? std::move(*state) : PersistedUpdaterState{};
}

}  // namespace

const json::RecordDesc& describe(json::Tag<PersistedUpdaterState>) {
  static const json::RecordDesc desc = json::record<PersistedUpdaterState>("PersistedUpdaterState", {
      json::optional<&PersistedUpdaterState::pending_version>("pendingVersion").null_when_none(),
      json::optional<&PersistedUpdaterState::last_checked_at>("lastCheckedAt").null_when_none(),
      json::optional<&PersistedUpdaterState::last_error>("lastError").null_when_none(),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<UpdateStatus>) {
  static const json::RecordDesc desc = json::record<UpdateStatus>("UpdateStatus", {
      json::optional<&UpdateStatus::pending_version>("pendingVersion").null_when_none(),
      json::required<&UpdateStatus::current_version>("currentVersion"),
      json::optional<&UpdateStatus::last_checked_at>("lastCheckedAt").null_when_none(),
      json::optional<&UpdateStatus::last_error>("lastError").null_when_none(),
      json::required<&UpdateStatus::checking>("checking"),
      json::required<&UpdateStatus::enabled>("enabled"),
  });
  return desc;
}

void Updater::start() {
  const PersistedUpdaterState file = read_persisted(setup_.state_file);
  const bool retained = file.pending_version && pending_is_ahead(*file.pending_version, setup_.current_version);
  {
    std::lock_guard lock(mutex_);
    memory_ = Memory{
        .pending_version = retained ? file.pending_version : std::nullopt,
        .last_checked_at = file.last_checked_at,
        .last_error = retained ? std::nullopt : file.last_error,
        .checking = false,
    };
  }
  if (file.pending_version && !retained) save_persisted({std::nullopt, file.last_checked_at, std::nullopt});
  emit_status();
}

bool Updater::run_check() {
  {
    std::lock_guard lock(mutex_);
    memory_.checking = true;
  }
  emit_status();

  bool failed = false;
  auto updater = setup_.build();
  if (!updater) {
    log::warn(kUpdaterLogTarget, "updater not configured", {{"error", updater.error()}});
    apply_memory_and_persist(pending_update(), updater.error());
    failed = true;
  } else if (auto offer = updater->check(); !offer) {
    log::warn(kUpdaterLogTarget, "update check failed", {{"error", offer.error()}});
    apply_memory_and_persist(pending_update(), offer.error());
    failed = true;
  } else if (!offer->has_value()) {
    log::info(kUpdaterLogTarget, "app is up to date");
    apply_memory_and_persist(std::nullopt, std::nullopt);
  } else {
    log::info(kUpdaterLogTarget, "update available", {{"version", (*offer)->version}});
    apply_memory_and_persist((*offer)->version, std::nullopt);
  }
  emit_status();
  return failed;
}

UpdateStatus Updater::snapshot() const {
  std::lock_guard lock(mutex_);
  return UpdateStatus{
      .pending_version = memory_.pending_version,
      .current_version = setup_.current_version,
      .last_checked_at = memory_.last_checked_at,
      .last_error = memory_.last_error,
      .checking = memory_.checking,
      .enabled = setup_.enabled,
  };
}

std::optional<std::string> Updater::pending_update() const {
  std::lock_guard lock(mutex_);
  return memory_.pending_version;
}

void Updater::emit_status() {
  const UpdateStatus status = snapshot();
  if (status.pending_version) (void)setup_.events->emit(kUpdateAvailableEvent, nlohmann::json(*status.pending_version));
  (void)setup_.events->emit(kUpdateStatusEvent, json::to_raw(status));
}

UpdateStatus Updater::check_for_update() {
  run_check();
  return snapshot();
}

Result<void, std::string> Updater::install_update() {
  auto updater = setup_.build();
  if (!updater) return err(std::move(updater.error()));
  auto offer = updater->check();
  if (!offer) return err(std::move(offer.error()));
  if (!offer->has_value()) {
    apply_memory_and_persist(std::nullopt, std::nullopt);
    emit_status();
    return err(std::string(kUpdateVanishedText));
  }
  auto package = updater->download(**offer);
  if (!package) return err(fmt::format("Update download or installation failed: {}", package.error()));
  if (auto installed = updater->install(*package); !installed) {
    return err(fmt::format("Update download or installation failed: {}", installed.error()));
  }
  apply_memory_and_persist(std::nullopt, std::nullopt);
  setup_.relaunch();
  return {};
}

void Updater::apply_memory_and_persist(std::optional<std::string> pending_version,
                                       std::optional<std::string> last_error) {
  const std::string now = format_rfc3339_utc(setup_.clock->wall_now());
  {
    std::lock_guard lock(mutex_);
    memory_.pending_version = pending_version;
    memory_.last_error = last_error;
    memory_.last_checked_at = now;
    memory_.checking = false;
  }
  save_persisted({std::move(pending_version), now, std::move(last_error)});
}

void Updater::save_persisted(const PersistedUpdaterState& state) const {
  std::error_code error;
  std::filesystem::create_directories(setup_.state_file.parent_path(), error);
  if (error) {
    log::warn(kUpdaterLogTarget, "could not create updater state directory", {{"error", error.message()}});
    return;
  }
  if (auto written = write_state_file(setup_.state_file, json::to_text(state)); !written) {
    log::warn(kUpdaterLogTarget, "could not persist updater state", {{"error", written.error().message()}});
  }
}

}  // namespace voro::services
