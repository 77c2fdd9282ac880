// voro-ipc: the dispatcher and every registered subsystem behind JSON lines on standard input and output, with
// the fake platform (see shell/ipc_driver.h). Log records are not initialised, so standard output carries
// nothing but answers and events.

#include <cstdio>
#include <iostream>
#include <memory>

#include "base/clock.h"
#include "net/runtime.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_audio_capture.h"
#include "shell/app.h"
#include "shell/commands.h"
#include "shell/ipc_driver.h"
#include "shell/runtime_spawner.h"

int main() {
  using namespace voro;
  std::ios::sync_with_stdio(false);

  shell::LineWriter writer(std::cout);
  shell::App app;
  app.events = std::make_shared<shell::JsonLinesEmitter>(writer);
  shell::register_initial_states(app.states);

  platform::fake::FakeAudioCapture audio;
  platform::fake::FakeAccessibility accessibility;
  net::Runtime runtime;
  shell::RuntimeSpawner spawner(runtime);
  shell::Dispatcher commands(app, spawner);
  if (auto registered = shell::register_commands(commands, {audio, accessibility, system_clock()}); !registered) {
    std::fprintf(stderr, "voro-ipc: %s\n", registered.error().c_str());
    return 1;
  }

  shell::IpcDriver driver(commands, writer);
  driver.run(std::cin);
  return 0;
}
