#include "net/async_mutex.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include "net/oneshot.h"
#include "net/runtime.h"

namespace voro::net {
namespace {

using ::testing::ElementsAre;

TEST(OneShotTest, DeliversAValueSentBeforeOrAfterTheWait) {
  Runtime runtime;
  auto [early_sender, early_receiver] = make_oneshot<std::string>();
  EXPECT_FALSE(early_sender.try_send("early"));
  EXPECT_EQ(runtime.block_on([&]() { return early_receiver.receive(); }), "early");

  auto [late_sender, late_receiver] = make_oneshot<std::string>();
  runtime.spawn([&runtime, sender = std::move(late_sender)]() mutable -> Task<void> {
    co_await runtime.sleep_for(std::chrono::milliseconds(1));
    sender.try_send("late");
  });
  EXPECT_EQ(runtime.block_on([&]() { return late_receiver.receive(); }), "late");
}

TEST(OneShotTest, ADroppedSenderOrACancelWakesTheReceiverWithNothing) {
  Runtime runtime;
  auto [sender, receiver] = make_oneshot<int>();
  runtime.spawn([dropped = std::move(sender)]() mutable -> Task<void> { co_return; });
  EXPECT_EQ(runtime.block_on([&]() { return receiver.receive(); }), std::nullopt);

  auto [kept_sender, waiting_receiver] = make_oneshot<int>();
  CancelSource stop;
  runtime.spawn([&runtime, &stop]() -> Task<void> {
    co_await runtime.sleep_for(std::chrono::milliseconds(1));
    stop.cancel();
  });
  EXPECT_EQ(runtime.block_on([&]() { return waiting_receiver.receive(stop.token()); }), std::nullopt);
  EXPECT_EQ(kept_sender.try_send(7), 7) << "a value nobody waits for comes back";
}

TEST(AsyncMutexTest, WaitersTakeTurnsInOrderAndAGuardMayBeReleasedByAnotherTask) {
  Runtime runtime;
  auto lock = std::make_shared<AsyncMutex>();
  std::vector<int> order;  // written by tasks that hold the mutex, one at a time
  auto [done_sender, done_receiver] = make_oneshot<bool>();

  runtime.block_on([&, done = std::move(done_sender)]() mutable -> Task<void> {
    auto first = co_await lock->lock();
    auto executor = co_await boost::asio::this_coro::executor;
    auto shared_done = std::make_shared<OneShotSender<bool>>(std::move(done));
    for (int waiter = 1; waiter <= 3; ++waiter) {
      // Started in this order on this strand, so they queue in this order.
      boost::asio::co_spawn(
          executor,
          [&, waiter, shared_done]() -> Task<void> {
            auto guard = co_await lock->lock();
            order.push_back(waiter);
            guard->release();
            if (waiter == 3) shared_done->try_send(true);
          },
          boost::asio::detached);
    }
    co_await boost::asio::post(executor, boost::asio::use_awaitable);  // let the three queue up
    // Released from a task of its own, as a renewal worker does.
    runtime.spawn([guard = std::move(*first)]() mutable -> Task<void> {
      guard.release();
      co_return;
    });
  });
  EXPECT_EQ(runtime.block_on([&]() { return done_receiver.receive(); }), true);
  EXPECT_THAT(order, ElementsAre(1, 2, 3));
  EXPECT_FALSE(lock->locked());
}

TEST(AsyncMutexTest, AWaiterThatGaveUpIsSkipped) {
  Runtime runtime;
  auto lock = std::make_shared<AsyncMutex>();
  auto held = runtime.block_on([&]() { return lock->lock(); });
  ASSERT_TRUE(held);

  CancelSource give_up;
  give_up.cancel();
  EXPECT_EQ(runtime.block_on([&]() { return lock->lock(give_up.token()); }), std::nullopt);
  EXPECT_TRUE(lock->locked());

  held->release();
  EXPECT_FALSE(lock->locked()) << "the waiter that gave up does not keep the mutex";
  EXPECT_TRUE(runtime.block_on([&]() { return lock->lock(); }));
}

}  // namespace
}  // namespace voro::net
