#include "audio/customer_capture.h"

#include <algorithm>

#include "audio/capture_stream.h"
#include "base/log.h"

namespace voro::audio {

std::chrono::milliseconds customer_recovery_delay(std::uint32_t attempt) {
  return std::chrono::milliseconds{500} * (1 << std::min<std::uint32_t>(attempt, 3));
}

CustomerWorker::CustomerWorker(platform::AudioCapturePort& port, const Clock& clock, const CustomerBackend& backend,
                               std::shared_ptr<CaptureLink> link, std::optional<std::string> preferred_output, CustomerStream stream)
    : port_(port),
      clock_(clock),
      backend_(backend),
      link_(std::move(link)),
      preferred_output_(std::move(preferred_output)),
      stream_(std::move(stream)) {}

void CustomerWorker::run(StopWait& stop) {
  rearm();
  while (!stop.wait_for_stop(kPoll)) {
    const bool ended = stream_.native->ended();
    const std::uint64_t count = link_->callbacks.load(std::memory_order_acquire);
    if (!ended) {
      if (count != last_count_) {
        last_count_ = count;
        last_change_ = clock_.now();
        armed_ = true;
        continue;
      }
      if (!armed_) continue;
      if (std::chrono::duration_cast<std::chrono::seconds>(clock_.now() - last_change_) < kGapAfter) continue;
    }
    if (note_gap(link_->health)) emit_customer_health(*link_, backend_, HealthKind::CallbackGap);
    log::warn(backend_.log_target, backend_.gap_warning, {{"stream_ended", ended}});
    release_stream();
    if (!recover(stop, ended)) return;
  }
  release_stream();
}

bool CustomerWorker::recover(StopWait& stop, bool stream_ended) {
  std::string last_error;
  for (std::uint32_t attempt = 0;; attempt = next_attempt(attempt)) {
    const auto delay = stream_ended ? ended_stream_delay(attempt) : customer_recovery_delay(attempt);
    if (stop.wait_for_stop(delay)) return false;
    auto created = create_customer_stream(port_, backend_, link_, preferred_output_);
    if (!created) {
      // The quick tries after an ended stream repeat one failure four times a second: it is told once.
      if (!stream_ended || created.error() != last_error) {
        log::warn(backend_.log_target, backend_.recovery_failed_warning,
                  {{"attempt", attempt}, {"error", created.error()}});
      }
      last_error = std::move(created.error());
      continue;
    }
    stream_ = std::move(created.value());
    rearm();
    return true;
  }
}

void CustomerWorker::rearm() {
  last_count_ = link_->callbacks.load(std::memory_order_acquire);
  armed_ = last_count_ != 0;
  last_change_ = clock_.now();
}

void CustomerWorker::release_stream() {
  if (!stream_.native) return;
  stop_capture_stream(*stream_.native, backend_.log_target, backend_.stop_failed_warning);
  stream_ = CustomerStream{};
}

Result<std::unique_ptr<CustomerCapture>, std::string> CustomerCapture::start(
    platform::AudioCapturePort& port, const Clock& clock, const CustomerBackend& backend, LaneFrameSink& frames,
    AudioEventSink& events, CallStreamTarget target, std::optional<std::string> preferred_output) {
  auto link = std::make_shared<CaptureLink>(std::move(target), frames, events);
  auto stream = create_customer_stream(port, backend, link, preferred_output);
  if (!stream) return err(std::move(stream.error()));
  auto worker = std::make_shared<CustomerWorker>(port, clock, backend, link, preferred_output,
                                                 std::move(stream.value()));
  auto launched = CaptureWorker::launch([worker](StopWait& stop) { worker->run(stop); },
                                        {backend.log_target, backend.panicked_warning});
  if (!launched) return err(std::move(launched.error()));
  return std::unique_ptr<CustomerCapture>(new CustomerCapture(backend, std::move(launched.value())));
}

void CustomerCapture::stop_detached(std::unique_ptr<CustomerCapture> capture) {
  if (capture) CaptureWorker::stop_detached(std::move(capture->worker_));
}

}  // namespace voro::audio
