#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "base/clock.h"
#include "base/subprocess.h"
#include "context/db.h"
#include "context/screen_ocr.h"
#include "context/text_hash.h"
#include "painted_screen.h"
#include "platform/image.h"
#include "platform/linux/x11_screen_capture.h"

namespace {

constexpr int kPrefilledCaptures = 100'000;

// A capture database holding 100,000 captures spread over the last 23 hours, built once for every benchmark here.
class FilledStore {
 public:
  FilledStore() {
    std::string pattern = (std::filesystem::temp_directory_path() / "voro-bench-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
    const auto path = folder_ / "context.db";
    db_ = voro::context::CaptureDb::open(path, clock_).value();
    prefill(path);
  }
  ~FilledStore() {
    db_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  voro::context::CaptureDb& db() { return *db_; }
  voro::ManualClock& clock() { return clock_; }

  static FilledStore& instance() {
    static FilledStore store;
    return store;
  }

 private:
  void prefill(const std::filesystem::path& path) {
    sqlite3* connection = nullptr;
    sqlite3_open(path.c_str(), &connection);
    sqlite3_exec(connection, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(connection, "INSERT INTO captures VALUES (?1, 'com.example.crm', 'CRM', ?2, ?3, ?4, ?5)", -1,
                       &insert, nullptr);
    const auto now_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_.wall_now().time_since_epoch()).count();
    constexpr std::int64_t kSpanMs = 23LL * 3'600'000;
    for (int i = 0; i < kPrefilledCaptures; ++i) {
      const auto id = "row-" + std::to_string(i);
      const auto title = "Deal " + std::to_string(i);
      const auto text = "Notes on the account " + std::to_string(i) + std::string(400, '.');
      const auto phash = voro::context::format_phash(voro::context::text_hash(text));
      sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, title.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, text.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 4, phash.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(insert, 5, now_ms - kSpanMs + kSpanMs * i / kPrefilledCaptures);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(connection);
  }

  voro::ManualClock clock_;
  std::filesystem::path folder_;
  std::shared_ptr<voro::context::CaptureDb> db_;
};

// Each insert also prunes rows past the retention, as every stored capture does.
void BM_InsertCapture(benchmark::State& state) {
  auto& store = FilledStore::instance();
  const std::string text = "Follow-up on pricing with the buyer" + std::string(400, '.');
  std::uint64_t n = 0;
  for (auto _ : state) {
    store.clock().advance(std::chrono::milliseconds(1));
    benchmark::DoNotOptimize(store.db().insert_capture("com.example.crm", "CRM", "Deal", text, ++n,
                                                       voro::context::kBackgroundLockWait));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InsertCapture)->Unit(benchmark::kMicrosecond);

void BM_LatestCapture(benchmark::State& state) {
  auto& store = FilledStore::instance();
  for (auto _ : state) benchmark::DoNotOptimize(store.db().list_recent(1));
}
BENCHMARK(BM_LatestCapture)->Unit(benchmark::kMicrosecond);

void BM_CaptureHistory(benchmark::State& state) {
  auto& store = FilledStore::instance();
  const auto limit = static_cast<std::uint64_t>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(store.db().list_recent(limit));
}
BENCHMARK(BM_CaptureHistory)->Arg(20)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The duplicate check that runs before every store: the hashes of the last minute.
void BM_RecentDuplicate(benchmark::State& state) {
  auto& store = FilledStore::instance();
  for (auto _ : state) {
    benchmark::DoNotOptimize(store.db().has_recent_duplicate(0x1234, 60'000, voro::context::kBackgroundLockWait));
  }
}
BENCHMARK(BM_RecentDuplicate)->Unit(benchmark::kMicrosecond);

// One background capture's own work on a 1920 x 1080 window: grab, shrink to 1280 pixels, the black-frame test and
// the PNG the OCR helper reads. CPU time of this process (the X server's copy is not counted).
void BM_OcrCapturePipeline(benchmark::State& state) {
  const voro::bench::PaintedScreen screen(1920, 1080);
  if (!screen.ready()) {
    state.SkipWithError("no virtual X server");
    return;
  }
  voro::platform::linux_adapter::X11ScreenCapture capture;
  const voro::platform::ScreenRect window{0, 0, 1920, 1080};
  for (auto _ : state) {
    auto grabbed = capture.grab(window, voro::platform::PointerInCapture::Hidden);
    if (!grabbed) {
      state.SkipWithError("grab failed");
      return;
    }
    const auto image = voro::platform::shrink_to_fit(*grabbed, voro::context::kOcrMaxSide);
    benchmark::DoNotOptimize(voro::context::image_is_mostly_black(image));
    benchmark::DoNotOptimize(voro::platform::encode_png(image));
  }
}
BENCHMARK(BM_OcrCapturePipeline)->Unit(benchmark::kMillisecond);

double children_cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The OCR helper reading that PNG, with its thread pool limited to one thread (argument 1, what the capture uses)
// or left to its default (argument 0). Reports the helper's CPU seconds per run besides the wall time.
void BM_OcrHelper(benchmark::State& state) {
  const voro::bench::PaintedScreen screen(1920, 1080);
  voro::platform::linux_adapter::X11ScreenCapture capture;
  auto grabbed = screen.ready() ? capture.grab({0, 0, 1920, 1080}, voro::platform::PointerInCapture::Hidden)
                                : voro::Result<voro::platform::RgbImage, std::string>(voro::err(std::string("none")));
  if (!grabbed) {
    state.SkipWithError("no virtual X server");
    return;
  }
  const auto png = voro::platform::encode_png(voro::platform::shrink_to_fit(*grabbed, voro::context::kOcrMaxSide));
  std::string pattern = (std::filesystem::temp_directory_path() / "voro-ocr-bench-XXXXXX.png").string();
  const int fd = ::mkstemps(pattern.data(), 4);
  if (fd < 0 || !png || ::write(fd, png->data(), png->size()) != static_cast<ssize_t>(png->size())) {
    state.SkipWithError("cannot write the picture");
    return;
  }
  ::close(fd);
  std::vector<voro::EnvironmentVariable> environment;
  if (state.range(0) == 1) environment.emplace_back("OMP_THREAD_LIMIT", "1");
  const double cpu_before = children_cpu_seconds();
  for (auto _ : state) {
    const auto output = voro::run_program({"tesseract", pattern, "stdout"}, environment);
    if (!output || output->exit_status != 0) {
      state.SkipWithError("tesseract did not run");
      break;
    }
  }
  state.counters["helper_cpu_s"] =
      benchmark::Counter(children_cpu_seconds() - cpu_before, benchmark::Counter::kAvgIterations);
  std::filesystem::remove(pattern);
}
BENCHMARK(BM_OcrHelper)->Arg(1)->Arg(0)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
