#include "net/cancel.h"

namespace voro::net {
namespace {
constexpr int kNoReason = -1;
}

std::optional<CancelReason> CancelToken::reason() const {
  if (!reason_ || !cancelled()) return std::nullopt;
  const int value = reason_->load();
  // The reason is stored just before the stop is requested, but a reader can see the stop first for an instant.
  if (value == kNoReason) return CancelReason::Cancelled;
  return static_cast<CancelReason>(value);
}

CancelRegistration CancelToken::on_cancel(std::function<void()> callback) const {
  return CancelRegistration(std::make_unique<std::stop_callback<std::function<void()>>>(stop_, std::move(callback)));
}

CancelSource::CancelSource() : reason_(std::make_shared<std::atomic<int>>(kNoReason)) {}

CancelSource::CancelSource(const CancelToken& parent) : CancelSource() {
  // The link copies the state it needs, so the parent may fire after this source has been moved.
  parent_link_ = parent.on_cancel([stop = stop_, reason = reason_, parent]() mutable {
    int expected = kNoReason;
    reason->compare_exchange_strong(expected, static_cast<int>(parent.reason().value_or(CancelReason::Cancelled)));
    stop.request_stop();
  });
}

void CancelSource::cancel(CancelReason reason) {
  int expected = kNoReason;
  reason_->compare_exchange_strong(expected, static_cast<int>(reason));
  stop_.request_stop();
}

}  // namespace voro::net
