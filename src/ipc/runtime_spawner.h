#pragma once
// Asynchronous commands run as tasks on the program's runtime.

#include "ipc/dispatcher.h"
#include "net/runtime.h"

namespace voro::ipc {

class RuntimeSpawner final : public TaskSpawner {
 public:
  explicit RuntimeSpawner(net::Runtime& runtime) : runtime_(runtime) {}
  void spawn(std::function<Task<void>()> task) override { runtime_.spawn(std::move(task)); }

 private:
  net::Runtime& runtime_;
};

}  // namespace voro::ipc
