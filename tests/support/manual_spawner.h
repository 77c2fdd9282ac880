#pragma once
// Runs the tasks of asynchronous commands only when the test says so, on the test's own thread, so a test sees
// exactly what is answered before and after the tasks run.

#include <utility>  // before Boost.Asio, whose awaitable header uses std::exchange without it

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "ipc/dispatcher.h"

namespace voro::testing {

class ManualSpawner final : public ipc::TaskSpawner {
 public:
  void spawn(std::function<ipc::Task<void>()> task) override {
    boost::asio::co_spawn(io_, std::move(task), boost::asio::detached);
  }
  // Runs every task started so far, and what they start, until none is left to run.
  void run() {
    io_.restart();
    io_.run();
  }

 private:
  boost::asio::io_context io_;
};

}  // namespace voro::testing
