#pragma once
// The call-detection commands of the web interface, registered with the dispatcher.

#include "base/clock.h"
#include "ipc/dispatcher.h"
#include "net/runtime.h"
#include "platform/call_evidence.h"
#include "platform/script_runner.h"

namespace voro::calls {

// What the commands reach outside the program; everything must outlive the dispatcher.
struct CallCommandPorts {
  // What the diagnostics probe, from the runtime's blocking pool. Two runs never use it at once: each holds the
  // call state's lock from start to end.
  platform::CallEvidence& evidence;
  platform::ScriptRunner& scripts;  // the desktop's automation scripts
  net::Runtime& runtime;            // the diagnostics wait for the sound server and the window list there
  const Clock& clock = system_clock();  // stamps manual and demo calls
};

void register_calls_commands(ipc::Dispatcher& commands, CallCommandPorts ports);

}  // namespace voro::calls
