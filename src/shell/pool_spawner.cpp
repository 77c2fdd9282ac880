#include "shell/pool_spawner.h"

#include <exception>

#include <boost/asio/strand.hpp>

#include "base/log.h"

namespace voro::shell {

PoolSpawner::PoolSpawner(std::size_t threads) : work_(boost::asio::make_work_guard(io_)) {
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { io_.run(); });
}

PoolSpawner::~PoolSpawner() {
  work_.reset();
  for (auto& thread : threads_) thread.join();
}

void PoolSpawner::spawn(std::function<Task<void>()> task) {
  boost::asio::co_spawn(boost::asio::make_strand(io_), std::move(task), [](const std::exception_ptr& failure) {
    if (!failure) return;
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& error) {
      log::error("voro_desktop_lib::core", "command task failed", {{"error", error.what()}});
    }
  });
}

}  // namespace voro::shell
