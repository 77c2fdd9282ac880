#include "audio/capture_worker.h"

#include <system_error>

#include <fmt/format.h>

#include "base/log.h"

namespace voro::audio {

CaptureWorker::CaptureWorker(Texts texts) : texts_(texts) {}

Result<std::unique_ptr<CaptureWorker>, std::string> CaptureWorker::launch(Loop loop, Texts texts) {
  std::unique_ptr<CaptureWorker> worker(new CaptureWorker(texts));
  try {
    worker->thread_ = std::thread([loop = std::move(loop), stop = worker->stop_, running = worker->running_,
                                   panicked = worker->panicked_]() mutable {
      struct ClearRunning {
        std::atomic<bool>& flag;
        ~ClearRunning() { flag.store(false); }
      } clear_running{*running};
      try {
        loop(*stop);
      } catch (...) {
        panicked->store(true);
      }
      // The loop owns the capture's stream; release it before the flag says the worker is gone.
      loop = nullptr;
    });
  } catch (const std::system_error& error) {
    worker->running_->store(false);
    return err(fmt::format("failed to start the capture worker: {}", error.what()));
  }
  return worker;
}

CaptureWorker::~CaptureWorker() { stop_and_join(); }

void CaptureWorker::request_stop() { stop_->request_stop(); }

void CaptureWorker::stop_and_join() {
  request_stop();
  if (!thread_.joinable()) return;
  thread_.join();
  if (panicked_->exchange(false)) log::warn(texts_.log_target, texts_.panicked_warning);
}

void CaptureWorker::stop_detached(std::unique_ptr<CaptureWorker> worker) {
  if (!worker) return;
  worker->request_stop();
  try {
    std::thread([owned = std::move(worker)]() mutable { owned.reset(); }).detach();
  } catch (const std::system_error&) {
    // The thread was not created and its callable, with the worker, is already released here: waiting on this
    // thread is better than leaving a capture running.
  }
}

}  // namespace voro::audio
