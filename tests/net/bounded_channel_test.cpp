#include "net/bounded_channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace voro::net {
namespace {

TEST(BoundedChannelTest, AFullChannelHoldsBackTheNextSendUntilThereIsRoomOrNoReceiver) {
  auto [sender, receiver] = make_bounded_channel<int>(64);
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(sender.send_blocking(i));
  int extra = 64;
  EXPECT_EQ(sender.try_send(extra), TrySend::kFull);

  auto blocked = std::async(std::launch::async, [&sender] { return sender.send_blocking(65); });
  EXPECT_EQ(blocked.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  EXPECT_EQ(receiver.try_receive(), 0);
  EXPECT_TRUE(blocked.get());  // one item out lets the 65th in

  auto waiting = std::async(std::launch::async, [&sender] { return sender.send_blocking(66); });
  {
    auto gone = std::move(receiver);
  }  // the receiver goes: the waiting sender fails at once, later sends too
  EXPECT_FALSE(waiting.get());
  int late = 67;
  EXPECT_EQ(sender.try_send(late), TrySend::kClosed);
  EXPECT_FALSE(sender.send_blocking(68));
}

TEST(BoundedChannelTest, ClosesWhenTheLastSenderIsGoneAndEverythingIsRead) {
  auto [sender, receiver] = make_bounded_channel<int>(4);
  {
    auto second = sender;
    ASSERT_TRUE(second.send_blocking(1));
  }
  auto last = std::move(sender);
  ASSERT_TRUE(last.send_blocking(2));
  { auto dropped = std::move(last); }
  EXPECT_FALSE(receiver.closed());
  EXPECT_EQ(receiver.try_receive(), 1);
  EXPECT_EQ(receiver.try_receive(), 2);
  EXPECT_TRUE(receiver.closed());
  EXPECT_EQ(receiver.try_receive(), std::nullopt);
}

// The sender lives in the coroutine's own frame, which outlives the lambda that started it.
Task<void> produce(ChannelSender<std::pair<int, int>> sender, int count) {
  for (int i = 0; i < count; ++i) {
    std::pair<int, int> item{1, i};
    const bool sent = co_await sender.send(item);
    EXPECT_TRUE(sent);
  }
}

TEST(BoundedChannelTest, TasksAndThreadsKeepEachProducersOrder) {
  Runtime runtime;
  auto [sender, receiver] = make_bounded_channel<std::pair<int, int>>(2);
  constexpr int kEach = 300;
  std::thread capture([thread_sender = sender] () mutable {
    for (int i = 0; i < kEach; ++i) ASSERT_TRUE(thread_sender.send_blocking({0, i}));
  });
  runtime.spawn([task_sender = sender]() mutable { return produce(std::move(task_sender), kEach); });
  const auto received = runtime.block_on([&receiver]() -> Task<std::vector<std::pair<int, int>>> {
    std::vector<std::pair<int, int>> out;
    while (out.size() < 2U * kEach) {
      auto item = co_await receiver.receive();
      if (!item) break;
      out.push_back(*item);
    }
    co_return out;
  });
  capture.join();
  ASSERT_EQ(received.size(), 2U * kEach);
  int next[2] = {0, 0};
  for (const auto& [producer, value] : received) EXPECT_EQ(value, next[producer]++);
}

}  // namespace
}  // namespace voro::net
