#pragma once
// Window work asked for by a watcher thread: posted to the main thread and awaited for at most a given time on
// the notch's clock. On the main thread itself, or without a desktop, it runs at once.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/clock.h"
#include "ipc/app_handle.h"

namespace voro::notch {

// The work's answer; none when the main thread did not answer within `limit` (a late answer is dropped).
template <class F>
auto call_on_main(ipc::App& app, Clock& clock, std::chrono::milliseconds limit, F work)
    -> std::optional<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  const auto desktop = app.desktop.get();
  if (!desktop || desktop->is_main_thread()) return work();
  struct Reply {
    std::mutex mutex;
    std::optional<R> value;
  };
  auto reply = std::make_shared<Reply>();
  desktop->run_on_main([reply, work = std::move(work)]() mutable {
    R value = work();
    std::lock_guard lock(reply->mutex);
    reply->value = std::move(value);
  });
  // Polled on the clock rather than a condition variable, so that a test's clock decides when the wait ends.
  constexpr auto kPoll = std::chrono::milliseconds(1);
  const auto deadline = clock.now() + limit;
  for (;;) {
    {
      std::lock_guard lock(reply->mutex);
      if (reply->value) return std::move(reply->value);
    }
    if (clock.now() >= deadline) return std::nullopt;
    clock.sleep_for(kPoll);
  }
}

}  // namespace voro::notch
