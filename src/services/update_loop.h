#pragma once
// The updater's background work on the asynchronous runtime, and its way to the network.

#include "net/http_client.h"
#include "net/runtime.h"
#include "platform/process_control.h"
#include "services/self_updater.h"
#include "services/updater.h"

namespace voro::services {

// GET requests through the program's HTTP client; the error is the client's text.
HttpGet http_get_via(const net::HttpClient& client);

// Checks the release feed at once, then again 1800 s after each check ends (120 s after a failed one), on the
// runtime's clock, for as long as the runtime runs.
net::Task<void> run_check_loop(Updater& updater, net::Runtime& runtime);

// The updater of this program: the feed and key from the generated context, this build's version, requests
// through `get`, the installed folder of `process`'s executable, and a relaunch through `process` once an update is
// installed. `events` and `process` must outlive the updater.
UpdaterSetup program_updater_setup(const webapp::GeneratedContext& context, platform::EventEmitter& events,
                                   HttpGet get, platform::ProcessControl& process);

// The setup hook's last step: restores the updater's state, emits its status and starts the check loop without
// waiting for it (in a build without an update key, no loop). `updater` must live as long as the runtime.
void start_updater(Updater& updater, net::Runtime& runtime);

}  // namespace voro::services
