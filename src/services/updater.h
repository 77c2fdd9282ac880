#pragma once
// Keeping the program up to date: the remembered state (updater.json), the checks of the release feed, the status
// the web interface reads and hears, and the install that ends in a relaunch.

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/result.h"
#include "protocol/json/descriptor.h"
#include "platform/event_emitter.h"
#include "services/self_updater.h"

namespace voro::services {

inline constexpr std::string_view kUpdaterFileName = "updater.json";
inline constexpr std::string_view kUpdateAvailableEvent = "update-available";
inline constexpr std::string_view kUpdateStatusEvent = "update-status";
inline constexpr std::string_view kUpdateVanishedText = "The update is no longer available from Voro's release feed.";
inline constexpr std::chrono::seconds kCheckInterval{1800};
inline constexpr std::chrono::seconds kRetryAfterFailure{120};

// The content of updater.json.
struct PersistedUpdaterState {
  std::optional<std::string> pending_version;
  std::optional<std::string> last_checked_at;
  std::optional<std::string> last_error;
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<PersistedUpdaterState>);

// What `get_update_status` answers and `update-status` carries.
struct UpdateStatus {
  std::optional<std::string> pending_version;
  std::string current_version;
  std::optional<std::string> last_checked_at;
  std::optional<std::string> last_error;
  bool checking = false;
  bool enabled = true;  // false in a build without an update key, which never checks
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<UpdateStatus>);

struct UpdaterSetup {
  std::string current_version;
  std::filesystem::path state_file;  // updater.json in the application-support folder
  // Builds the self-updater from the configuration; the error says why it cannot run.
  std::function<Result<SelfUpdater, std::string>()> build;
  // Restarts the program once an update is installed.
  std::function<void()> relaunch;
  // False in a build without an update key: nothing is checked, and the pages say so instead of promising updates.
  bool enabled = true;
  platform::EventEmitter* events = nullptr;
  const Clock* clock = &system_clock();
};

class Updater {
 public:
  explicit Updater(UpdaterSetup setup) : setup_(std::move(setup)) {}

  // Restores the remembered state (a pending version no longer ahead of the running one is dropped and the file
  // rewritten without it) and emits the status. The caller then starts the check loop.
  void start();
  // One check of the release feed, emitting the status at its start and end; answers whether it failed.
  bool run_check();

  UpdateStatus snapshot() const;
  bool enabled() const { return setup_.enabled; }
  std::optional<std::string> pending_update() const;
  // `update-available` with the pending version when there is one, then `update-status`; failures ignored.
  void emit_status();

  // `check_for_update`: a check, then the status (a failure shows in lastError).
  UpdateStatus check_for_update();
  // `install_update`: asks the feed again, downloads, verifies, installs and relaunches.
  Result<void, std::string> install_update();

 private:
  struct Memory {
    std::optional<std::string> pending_version;
    std::optional<std::string> last_checked_at;
    std::optional<std::string> last_error;
    bool checking = false;
  };

  void apply_memory_and_persist(std::optional<std::string> pending_version, std::optional<std::string> last_error);
  void save_persisted(const PersistedUpdaterState& state) const;

  UpdaterSetup setup_;
  mutable std::mutex mutex_;
  Memory memory_;
};

}  // namespace voro::services
