#include "base/shared_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace voro {
namespace {

// Knows whether it is still alive when it is used: a use of a replaced object that was already destroyed sees it.
struct Used {
  explicit Used(std::atomic<int>& destroyed) : destroyed_in_use(destroyed) {}
  ~Used() {
    alive = false;
    if (in_use > 0) destroyed_in_use += 1;
  }
  int use() {
    in_use += 1;
    const int seen = alive ? 1 : 0;
    std::this_thread::yield();
    in_use -= 1;
    return seen;
  }
  std::atomic<bool> alive{true};
  std::atomic<int> in_use{0};
  std::atomic<int>& destroyed_in_use;
};

// The quit of the desktop replaces the shared emitter while tasks on other threads emit through it: each use keeps
// what it began with alive until it ends.
TEST(SharedSlot, AnObjectReplacedWhileAnotherThreadUsesItLivesUntilThatUseEnds) {
  std::atomic<int> destroyed_in_use{0};
  SharedSlot<Used> slot{std::make_shared<Used>(destroyed_in_use)};
  std::atomic<bool> stop{false};
  std::atomic<int> dead_uses{0};
  std::atomic<bool> started{false};
  std::thread user([&] {
    while (!stop) {
      started = true;
      if (const auto held = slot.get()) dead_uses += 1 - held->use();
    }
  });
  while (!started) std::this_thread::yield();
  for (int round = 0; round < 20'000; ++round) {
    if (round % 7 == 0) slot.reset();
    else slot = std::make_shared<Used>(destroyed_in_use);
  }
  stop = true;
  user.join();
  EXPECT_EQ(destroyed_in_use, 0);
  EXPECT_EQ(dead_uses, 0);
}

}  // namespace
}  // namespace voro
