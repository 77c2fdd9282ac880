#include "net/timer_queue.h"

#include <algorithm>
#include <vector>

#include <boost/asio/post.hpp>

namespace voro::net {

TimerQueue::TimerQueue(Clock& clock, boost::asio::io_context& io)
    : clock_(clock), strand_(boost::asio::make_strand(io)), alarm_(strand_) {}

std::uint64_t TimerQueue::add(std::chrono::steady_clock::duration delay, std::function<void()> fn) {
  std::uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    id = next_id_++;
    const TimePoint due = clock_.now() + std::max(delay, std::chrono::steady_clock::duration::zero());
    entries_.emplace(due, std::make_pair(id, std::move(fn)));
    due_by_id_.emplace(id, due);
  }
  rearm();
  return id;
}

void TimerQueue::remove(std::uint64_t id) {
  std::function<void()> dropped;  // destroyed outside the lock: it may own things whose destructors call back in
  std::lock_guard lock(mutex_);
  const auto found = due_by_id_.find(id);
  if (found == due_by_id_.end()) return;
  const auto [first, last] = entries_.equal_range(found->second);
  for (auto it = first; it != last; ++it) {
    if (it->second.first == id) {
      dropped = std::move(it->second.second);
      entries_.erase(it);
      break;
    }
  }
  due_by_id_.erase(found);
}

void TimerQueue::fire_due() {
  std::vector<std::function<void()>> due;
  {
    std::lock_guard lock(mutex_);
    const TimePoint now = clock_.now();
    while (!entries_.empty() && entries_.begin()->first <= now) {
      auto node = entries_.extract(entries_.begin());
      due_by_id_.erase(node.mapped().first);
      due.push_back(std::move(node.mapped().second));
    }
  }
  for (auto& fn : due) fn();
  rearm();
}

std::size_t TimerQueue::size() {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void TimerQueue::rearm() {
  boost::asio::post(strand_, [weak = weak_from_this()] {
    const auto self = weak.lock();
    if (!self) return;
    std::chrono::steady_clock::duration wait{};
    {
      std::lock_guard lock(self->mutex_);
      if (self->entries_.empty()) {
        self->alarm_.cancel();
        return;
      }
      wait = std::max(self->entries_.begin()->first - self->clock_.now(), std::chrono::steady_clock::duration::zero());
    }
    self->alarm_.expires_after(wait);
    self->alarm_.async_wait([weak](const boost::system::error_code& error) {
      if (error) return;  // re-armed or shut down
      if (const auto queue = weak.lock()) queue->fire_due();
    });
  });
}

}  // namespace voro::net
