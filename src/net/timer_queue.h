#pragma once
// The runtime's timers, measured on an injectable Clock. One Asio timer stands in for the earliest entry: it wakes
// the queue when that entry should be due by real time, and the queue then asks the Clock what is really due, so a
// ManualClock decides alone when timers fire.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "base/clock.h"

namespace voro::net {

class TimerQueue : public std::enable_shared_from_this<TimerQueue> {
 public:
  TimerQueue(Clock& clock, boost::asio::io_context& io);

  // `fn` runs on the thread that finds the entry due and must only hand work on (post, cancel, notify).
  std::uint64_t add(std::chrono::steady_clock::duration delay, std::function<void()> fn);
  void remove(std::uint64_t id);
  void fire_due();
  std::size_t size();

 private:
  using TimePoint = std::chrono::steady_clock::time_point;
  void rearm();

  Clock& clock_;
  boost::asio::strand<boost::asio::io_context::executor_type> strand_;
  boost::asio::steady_timer alarm_;  // used only on strand_
  std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::multimap<TimePoint, std::pair<std::uint64_t, std::function<void()>>> entries_;
  std::unordered_map<std::uint64_t, TimePoint> due_by_id_;
};

}  // namespace voro::net
