#pragma once
// Coroutines suspended on something other than the io context's own queue: a channel's waiting receiver or sender,
// a one-shot's receiver, a wake-up's waiter, a sleep. Such a wait keeps the suspended coroutine's handler in a state
// that the coroutine itself often holds (a receiver awaiting its own channel), so once nothing resumes it, neither
// would ever free the other. Every such handler is parked with the io context it resumes on; when the context is
// destroyed (the runtime's end), the handlers still parked are destroyed without being called, which destroys their
// coroutines as the context's own pending work is destroyed.
//
//   auto resume = net::park(std::move(handler));   // resume(value...) posts the handler to its own executor
//   state->waiting = resume;                      // copies share one handler: the first call resumes, later do nothing

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/query.hpp>

namespace voro::net {

namespace detail {

class ParkedSlot {
 public:
  virtual ~ParkedSlot() = default;
  // Destroys the handler without calling it, unless it was taken already.
  virtual void drop() = 0;
};

// The slots parked with one io context. Held apart from the context's service, since a slot (inside a channel that
// outlives the runtime) may go after the context has.
struct ParkedBook {
  std::mutex mutex;
  std::uint64_t next_id = 1;
  std::unordered_map<std::uint64_t, std::weak_ptr<ParkedSlot>> slots;

  std::uint64_t enter(std::weak_ptr<ParkedSlot> slot);
  void forget(std::uint64_t id);
  void drop_all();
};

template <class Handler>
class Parked final : public ParkedSlot {
 public:
  explicit Parked(Handler handler) : handler_(std::move(handler)) {}
  Parked(const Parked&) = delete;
  Parked& operator=(const Parked&) = delete;
  ~Parked() override {
    if (const auto book = book_.lock()) book->forget(id_);
  }

  void enter(const std::shared_ptr<ParkedBook>& book, const std::shared_ptr<Parked>& self) {
    book_ = book;
    id_ = book->enter(self);
  }

  std::optional<Handler> take() {
    std::lock_guard lock(mutex_);
    std::optional<Handler> taken = std::move(handler_);
    handler_.reset();
    return taken;
  }

  void drop() override { (void)take(); }  // destroyed here, outside the lock

 private:
  std::mutex mutex_;
  std::optional<Handler> handler_;
  std::weak_ptr<ParkedBook> book_;
  std::uint64_t id_ = 0;
};

}  // namespace detail

// The io context's service that keeps the book of its parked handlers.
class ParkedHandlers final : public boost::asio::execution_context::service {
 public:
  static inline boost::asio::execution_context::id id;

  explicit ParkedHandlers(boost::asio::execution_context& context)
      : boost::asio::execution_context::service(context), book_(std::make_shared<detail::ParkedBook>()) {}

  const std::shared_ptr<detail::ParkedBook>& book() const { return book_; }

 private:
  // Called as the context is destroyed, before its queued work is: the coroutines of the handlers dropped here are
  // queued for destruction and go with that work.
  void shutdown() override { book_->drop_all(); }

  std::shared_ptr<detail::ParkedBook> book_;
};

// Parks `handler` with the io context of its executor and answers the callable that resumes it there.
template <class Handler>
auto park(Handler handler) {
  auto executor = boost::asio::get_associated_executor(handler);
  auto& handlers = boost::asio::use_service<ParkedHandlers>(
      boost::asio::query(executor, boost::asio::execution::context));
  auto slot = std::make_shared<detail::Parked<Handler>>(std::move(handler));
  slot->enter(handlers.book(), slot);
  return [slot, executor](auto... values) {
    auto taken = slot->take();
    if (!taken) return;  // resumed already, or destroyed when its runtime ended
    boost::asio::post(executor, [handler = std::move(*taken), ... values = std::move(values)]() mutable {
      std::move(handler)(std::move(values)...);
    });
  };
}

}  // namespace voro::net
