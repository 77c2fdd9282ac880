#pragma once
// The end-to-end scenario's window into the running program: a Unix socket that answers one JSON request per
// line with one JSON answer per line, all handled on the GTK main thread.
//
//   {"op":"windows"}                                   -> [{"label","visible","x","y","width","height"}]
//   {"op":"eval","window":L,"script":S,"args":{...}}   -> the JSON value of the async function body S
//   {"op":"snapshot","window":L,"path":P}              -> null, once the web view's PNG is written to P
//   {"op":"rect","window":L,"selector":CSS}            -> {"x","y","width","height"} on screen, or null
//
// Every answer is {"ok":true,"value":...} or {"ok":false,"error":"..."}. Only a test executable links this.

#include <filesystem>
#include <string>

#include "base/result.h"

namespace voro::platform::linux_adapter {
class GtkDesktopShell;
}

namespace voro::e2e {

// Listens at `socket_path` for as long as the main loop runs. The socket's folder must be private to this user
// (mode 0700, owned by us): anyone who can reach the socket can run script in the program's pages.
Result<void, std::string> serve_control_socket(platform::linux_adapter::GtkDesktopShell& shell,
                                               const std::filesystem::path& socket_path);

}  // namespace voro::e2e
