#include "net/bounded_channel.h"

#include <gtest/gtest.h>

#include <future>

namespace voro::net {
namespace {

using namespace std::chrono_literals;
using Kind = Received<int>::Kind;

struct BoundedChannelTest : ::testing::Test {
  Runtime runtime;
};

TEST_F(BoundedChannelTest, AFullQueueHoldsTheSenderUntilTheReceiverTakesAnItem) {
  auto [sender, receiver] = make_bounded_channel<int>(2);
  EXPECT_EQ(sender.try_send(1), TrySend::Sent);
  EXPECT_EQ(sender.try_send(2), TrySend::Sent);
  EXPECT_EQ(sender.try_send(3), TrySend::Full);
  std::promise<bool> queued;
  runtime.spawn([&, waiting = sender]() mutable -> Task<void> { queued.set_value(co_await waiting.send(3)); });
  auto done = queued.get_future();
  EXPECT_EQ(done.wait_for(50ms), std::future_status::timeout);  // still full
  const auto first = runtime.block_on([&]() -> Task<Received<int>> { co_return co_await receiver.receive(); });
  EXPECT_EQ(first.item, 1);
  EXPECT_TRUE(done.get());
  // Every sender gone: the queue drains in order, then reads Closed.
  { auto dropped = std::move(sender); }
  const auto rest = runtime.block_on([&]() -> Task<std::vector<int>> {
    std::vector<int> items;
    for (;;) {
      auto next = co_await receiver.receive();
      if (next.kind != Kind::Item) co_return items;
      items.push_back(*next.item);
    }
  });
  EXPECT_EQ(rest, (std::vector<int>{2, 3}));
}

TEST_F(BoundedChannelTest, ClosingDropsItemsAndFailsEverySendAtOnce) {
  auto [sender, receiver] = make_bounded_channel<int>(1);
  ASSERT_EQ(sender.try_send(1), TrySend::Sent);
  std::promise<bool> queued;
  runtime.spawn([&, waiting = sender]() mutable -> Task<void> { queued.set_value(co_await waiting.send(2)); });
  auto done = queued.get_future();
  ASSERT_EQ(done.wait_for(50ms), std::future_status::timeout);
  receiver.close();
  EXPECT_FALSE(done.get());
  EXPECT_EQ(sender.try_send(3), TrySend::Closed);
  EXPECT_EQ(runtime.block_on([&]() -> Task<Kind> { co_return (co_await receiver.receive()).kind; }), Kind::Closed);
}

TEST_F(BoundedChannelTest, ACancelledReceiveLosesNoItem) {
  auto [sender, receiver] = make_bounded_channel<int>(4);
  CancelSource stop;
  stop.cancel();
  EXPECT_EQ(runtime.block_on([&]() -> Task<Kind> { co_return (co_await receiver.receive(stop.token())).kind; }),
            Kind::Cancelled);
  ASSERT_EQ(sender.try_send(7), TrySend::Sent);
  EXPECT_EQ(runtime.block_on([&]() -> Task<Received<int>> { co_return co_await receiver.receive(); }).item, 7);
}

}  // namespace
}  // namespace voro::net
