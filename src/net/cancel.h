#pragma once
// Cancellation tokens: one side (a CancelSource) decides that an operation must stop, the other side (every
// CancelToken copied from it) notices, either by asking or by registering a callback that runs once at the moment
// of cancellation. A token also tells why it fired, so a deadline can be reported as a time-out and a user's stop
// as a cancellation.
//
//   voro::net::CancelSource stop;
//   auto result = http.send(request, stop.token());          // on a worker thread
//   stop.cancel();                                          // from any other thread: send() returns Cancelled
//   voro::net::CancelRegistration on_stop = token.on_cancel([&] { socket.close(); });  // unregistered on scope exit

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace voro::net {

enum class CancelReason : unsigned char { Cancelled, DeadlineExceeded };

// Keeps a callback registered while it lives. If the callback is running on another thread when the registration
// is destroyed, the destructor waits for it to finish, so the callback never outlives what it captured.
class CancelRegistration {
 public:
  CancelRegistration() = default;
  explicit CancelRegistration(std::unique_ptr<std::stop_callback<std::function<void()>>> callback)
      : callback_(std::move(callback)) {}

 private:
  std::unique_ptr<std::stop_callback<std::function<void()>>> callback_;
};

class CancelToken {
 public:
  // A token that never fires.
  CancelToken() = default;

  bool cancelled() const { return stop_.stop_requested(); }
  // Why the token fired; empty while it has not.
  std::optional<CancelReason> reason() const;
  // Runs `callback` once when the token fires (at once, on this thread, when it already has).
  [[nodiscard]] CancelRegistration on_cancel(std::function<void()> callback) const;

 private:
  friend class CancelSource;
  CancelToken(std::stop_token stop, std::shared_ptr<std::atomic<int>> reason)
      : stop_(std::move(stop)), reason_(std::move(reason)) {}

  std::stop_token stop_;
  std::shared_ptr<std::atomic<int>> reason_;
};

class CancelSource {
 public:
  CancelSource();
  // A source that also fires, with the parent's reason, when `parent` fires.
  explicit CancelSource(const CancelToken& parent);

  CancelToken token() const { return {stop_.get_token(), reason_}; }
  // Fires every token of this source. Only the first call counts; later calls keep the first reason.
  void cancel(CancelReason reason = CancelReason::Cancelled);
  bool cancelled() const { return stop_.stop_requested(); }

 private:
  std::stop_source stop_;
  std::shared_ptr<std::atomic<int>> reason_;
  CancelRegistration parent_link_;
};

}  // namespace voro::net
