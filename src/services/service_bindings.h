#pragma once
// The preferences, updater and restart commands of the web interface, registered with the dispatcher. They find
// the shared states AppPrefsHandle and Updater that start-up registers.

#include "ipc/dispatcher.h"
#include "net/runtime.h"
#include "platform/content_protection.h"
#include "platform/process_control.h"

namespace voro::services {

// The ports must outlive the dispatcher.
struct ServicePorts {
  platform::ContentProtection& windows;
  platform::ProcessControl& process;
  net::Runtime& runtime;  // its blocking pool carries the update commands
};

void register_services_commands(ipc::Dispatcher& commands, const ServicePorts& ports);

}  // namespace voro::services
