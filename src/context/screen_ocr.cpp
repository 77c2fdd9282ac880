#include "context/screen_ocr.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>

#include "base/log.h"
#include "base/random.h"
#include "base/subprocess.h"
#include "base/text.h"
#include "platform/image.h"

namespace voro::context {
namespace {

constexpr std::string_view kScreenOcrLogTarget = "voro_context::ocr";
constexpr std::size_t kBlackSamples = 4096;
constexpr std::uint64_t kBlackLuminance = 8;

std::string random_name() {
  std::string name = "voro-ocr-";
  for (const unsigned char byte : random_bytes(12)) name += fmt::format("{:02x}", byte);
  return name + ".png";
}

bool is_private_dir(const std::filesystem::path& dir) {
  struct stat info {};
  return ::lstat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
         (info.st_mode & 0077) == 0;
}

// A file only we can read, under a name nobody else can have guessed or planted: created new, never followed
// through a link, removed when the capture ends on whichever path. It goes into $XDG_RUNTIME_DIR, private to the
// user, else into a folder of its own made under the temporary directory with mode 0700 and removed with it: a
// folder kept for the run would stay behind after it, one a run.
class PrivateImageFile {
 public:
  static std::optional<PrivateImageFile> write(const std::string& bytes) {
    PrivateImageFile file;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && *runtime != '\0' && is_private_dir(runtime)) {
      file.path_ = std::filesystem::path(runtime) / random_name();
    } else {
      std::error_code ec;
      const auto base = std::filesystem::temp_directory_path(ec);
      if (ec) return std::nullopt;
      std::string pattern = (base / "voro-ocr-XXXXXX").string();
      if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;  // mkdtemp makes it 0700
      file.folder_ = pattern;
      file.path_ = file.folder_ / random_name();
    }
    const int fd = ::open(file.path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      file.path_.clear();
      return std::nullopt;
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
      const auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (written != bytes.size()) return std::nullopt;  // the destructor removes the partial file
    return file;
  }
  PrivateImageFile(PrivateImageFile&& other) noexcept
      : path_(std::exchange(other.path_, {})), folder_(std::exchange(other.folder_, {})) {}
  PrivateImageFile& operator=(PrivateImageFile&&) = delete;
  ~PrivateImageFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
    if (!folder_.empty()) ::rmdir(folder_.c_str());
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  PrivateImageFile() = default;
  std::filesystem::path path_;
  std::filesystem::path folder_;  // made for the file; empty in $XDG_RUNTIME_DIR
};

}  // namespace

bool image_is_mostly_black(const platform::RgbImage& image) {
  const std::size_t pixels = image.pixels.size() / 3;
  if (pixels == 0) return false;
  const std::size_t step = std::max<std::size_t>(1, pixels / kBlackSamples);
  // In thousandths, so that a mean of exactly 8 compares exactly.
  std::uint64_t sum = 0;
  std::uint64_t samples = 0;
  for (std::size_t i = 0; i < pixels; i += step, ++samples) {
    const std::uint8_t* pixel = image.pixels.data() + i * 3;
    sum += 299U * pixel[0] + 587U * pixel[1] + 114U * pixel[2];
  }
  return sum < kBlackLuminance * 1000 * samples;
}

ScreenOcrExtractor::ScreenOcrExtractor(std::shared_ptr<platform::WindowList> windows,
                                       std::shared_ptr<platform::ScreenCapture> screen, std::string helper,
                                       std::shared_ptr<EngineDiagnostics> diagnostics)
    : windows_(std::move(windows)),
      screen_(std::move(screen)),
      helper_(std::move(helper)),
      diagnostics_(std::move(diagnostics)) {}

std::optional<std::string> ScreenOcrExtractor::extract(const std::string& bundle_id, const std::string& app_name,
                                                       const std::string& window_title) {
  const auto front = windows_->frontmost_window();
  if (!front || !front->window_id) return std::nullopt;
  if (front->bundle_id != bundle_id || front->window_title != window_title) return std::nullopt;
  auto rect = screen_->window_rect(*front->window_id);
  auto grabbed = rect ? screen_->grab(*rect, platform::PointerInCapture::Hidden)
                      : Result<platform::RgbImage, std::string>(err(std::move(rect.error())));
  if (!grabbed) {
    log::debug(kScreenOcrLogTarget, "window capture failed", {{"error", grabbed.error()}});
    mark_screen_recording_degraded(diagnostics_.get(), kWindowCaptureFailed);
    return std::nullopt;
  }
  const platform::RgbImage image = platform::shrink_to_fit(*grabbed, kOcrMaxSide);
  if (image_is_mostly_black(image)) {
    mark_screen_recording_degraded(diagnostics_.get(), kBlackFrame);
    return std::nullopt;
  }
  auto text = read_text(image);
  if (!text || text->size() < kMinOcrTextBytes) return std::nullopt;
  return fmt::format("{} — {}:\n{}", app_name, window_title, *text);
}

std::optional<std::string> ScreenOcrExtractor::read_text(const platform::RgbImage& image) {
  if (helper_.empty()) return std::nullopt;
  const auto png = platform::encode_png(image);
  if (!png) return std::nullopt;
  const auto file = PrivateImageFile::write(*png);
  if (!file) return std::nullopt;
  // One thread: captures repeat every few seconds in the background, and the helper's thread pool costs far more
  // than it saves on a window's worth of text (on a busy machine its waiting threads spin for seconds).
  const auto output = run_program({helper_, file->path().string(), "stdout"}, {{"OMP_THREAD_LIMIT", "1"}});
  if (!output) return std::nullopt;
  if (output->exit_status != 0) {
    log::debug(kScreenOcrLogTarget, "vision OCR failed", {{"stderr", to_valid_utf8(output->standard_error)}});
    return std::nullopt;
  }
  const std::string text(trim(to_valid_utf8(output->standard_output)));
  if (text.empty()) return std::nullopt;
  return text;
}

bool probe_screen_capture(platform::ScreenCapture& screen, EngineDiagnostics* diagnostics) {
  auto output = screen.primary_output();
  auto grabbed = output ? screen.grab({output->x, output->y, std::min(output->width, kProbeSide),
                                       std::min(output->height, kProbeSide)},
                                      platform::PointerInCapture::Hidden)
                        : Result<platform::RgbImage, std::string>(err(std::move(output.error())));
  if (!grabbed) mark_screen_recording_degraded(diagnostics, kProbeFailed);
  return grabbed.ok();
}

}  // namespace voro::context
