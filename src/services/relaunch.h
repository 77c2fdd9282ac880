#pragma once
// Restarting the program so that an installed update or a newly granted permission takes effect. From an
// application bundle the restart is handed to a small script that waits for this process to end and opens the
// bundle again, so the new instance starts like one the user opened; otherwise the platform restarts the
// program directly.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process_control.h"

namespace voro::services {

// Waits up to about ten seconds (100 polls, 0.1 s apart) for process $2 to end, then opens bundle $1 in any case.
inline constexpr std::string_view kRelaunchScript =
    "\n"
    "n=0\n"
    "while kill -0 \"$2\" 2>/dev/null && [ \"$n\" -lt 100 ]; do\n"
    "  sleep 0.1\n"
    "  n=$((n+1))\n"
    "done\n"
    "exec /usr/bin/open \"$1\"\n";

// The bundle that holds `executable` at <bundle>.app/Contents/MacOS/<executable>, names compared exactly.
std::optional<std::filesystem::path> bundle_path_of(const std::filesystem::path& executable);

// The waiting script's command line.
std::vector<std::string> bundle_relaunch_argv(const std::filesystem::path& bundle, int process_id);

// Requests the relaunch: either the script is started and the application asked to exit with status 0, or the
// platform restarts the program directly (and this does not return).
void relaunch(platform::ProcessControl& process);

// `restart_app`
void restart_app(platform::ProcessControl& process);

}  // namespace voro::services
