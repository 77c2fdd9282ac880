#pragma once
// The call-detection commands of the web interface, registered with the dispatcher.

#include "base/clock.h"
#include "ipc/dispatcher.h"
#include "platform/call_evidence.h"
#include "platform/script_runner.h"

namespace voro::calls {

// What the commands reach outside the program; everything must outlive the dispatcher.
struct CallCommandPorts {
  platform::CallEvidence& evidence;  // what the diagnostics probe
  platform::ScriptRunner& scripts;   // the desktop's automation scripts
  const Clock& clock = system_clock();  // stamps manual and demo calls
};

void register_calls_commands(ipc::Dispatcher& commands, CallCommandPorts ports);

}  // namespace voro::calls
