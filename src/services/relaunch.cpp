#include "services/relaunch.h"

#include "base/log.h"

namespace voro::services {
namespace {

constexpr std::string_view kRelaunchLogTarget = "voro_desktop_lib::relaunch";

}  // namespace

std::optional<std::filesystem::path> bundle_path_of(const std::filesystem::path& executable) {
  const std::filesystem::path macos = executable.parent_path();
  const std::filesystem::path contents = macos.parent_path();
  const std::filesystem::path bundle = contents.parent_path();
  if (macos.filename() != "MacOS" || contents.filename() != "Contents" || bundle.extension() != ".app") {
    return std::nullopt;
  }
  return bundle;
}

std::vector<std::string> bundle_relaunch_argv(const std::filesystem::path& bundle, int process_id) {
  return {"/bin/sh", "-c", std::string(kRelaunchScript), "voro-relaunch", bundle.string(), std::to_string(process_id)};
}

void relaunch(platform::ProcessControl& process) {
  const auto executable = process.executable_path();
  const auto bundle = executable ? bundle_path_of(*executable) : std::nullopt;
  if (!bundle) {
    log::debug(kRelaunchLogTarget, "not running from an .app bundle; using direct restart");
    process.restart();
    return;
  }
  if (auto started = process.spawn_detached(bundle_relaunch_argv(*bundle, process.process_id())); !started) {
    log::error(kRelaunchLogTarget, "LaunchServices relaunch failed; falling back to direct restart",
               {{"error", started.error()}});
    process.restart();
    return;
  }
  log::info(kRelaunchLogTarget, "relaunching through LaunchServices", {{"bundle", bundle->string()}});
  process.exit_app(0);
}

void restart_app(platform::ProcessControl& process) { relaunch(process); }

}  // namespace voro::services
