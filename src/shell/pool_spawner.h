#pragma once
// Runs the tasks of asynchronous commands on a few threads of their own, for tools that run the dispatcher
// without the program's runtime.

#include <cstddef>
#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "shell/dispatcher.h"

namespace voro::shell {

class PoolSpawner final : public TaskSpawner {
 public:
  explicit PoolSpawner(std::size_t threads);
  // Lets the tasks already started finish, then joins the threads.
  ~PoolSpawner() override;
  PoolSpawner(const PoolSpawner&) = delete;
  PoolSpawner& operator=(const PoolSpawner&) = delete;

  void spawn(std::function<Task<void>()> task) override;

 private:
  boost::asio::io_context io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::vector<std::thread> threads_;
};

}  // namespace voro::shell
