#pragma once
// Text of the window in front, read by OCR: the window's part of the screen is grabbed, shrunk to at most 1280
// pixels on its longer side, checked for a black frame (what a refused capture delivers), written as a PNG into a
// private temporary file and read by the OCR helper. Takes seconds; safe on any thread, several at once.
//
// Only the window that was checked is read: when the window in front no longer belongs to the application and
// title the capture was decided for (a password manager raised meanwhile), nothing is grabbed.

#include <memory>
#include <optional>
#include <string>

#include "context/diagnostics.h"
#include "context/extractors.h"
#include "platform/foreground.h"
#include "platform/screen_capture.h"

namespace voro::context {

inline constexpr std::int32_t kOcrMaxSide = 1280;
inline constexpr std::size_t kMinOcrTextBytes = 20;
inline constexpr std::string_view kWindowCaptureFailed = "screencapture window failed";
inline constexpr std::string_view kBlackFrame =
    "screen capture produced a black frame — the display could not be read";
inline constexpr std::string_view kProbeFailed =
    "Screen capture probe failed — the display could not be read";
// The probe grabs this many pixels from the top-left corner of the primary output: enough to learn whether the
// display can be read without copying the whole screen.
inline constexpr std::int32_t kProbeSide = 2;

// Mean luminance (0.299 R + 0.587 G + 0.114 B) of about 4096 evenly spaced pixels below 8. An empty image is not
// black.
bool image_is_mostly_black(const platform::RgbImage& image);

class ScreenOcrExtractor final : public OcrExtractor {
 public:
  // `helper` is the OCR program's absolute path; empty when it is not installed (no text, nothing marked).
  ScreenOcrExtractor(std::shared_ptr<platform::WindowList> windows, std::shared_ptr<platform::ScreenCapture> screen,
                     std::string helper, std::shared_ptr<EngineDiagnostics> diagnostics);

  // "{app} — {title}:\n{text}" when the trimmed text has at least 20 bytes.
  std::optional<std::string> extract(const std::string& bundle_id, const std::string& app_name,
                                     const std::string& window_title) override;

 private:
  std::optional<std::string> read_text(const platform::RgbImage& image);

  std::shared_ptr<platform::WindowList> windows_;
  std::shared_ptr<platform::ScreenCapture> screen_;
  std::string helper_;
  std::shared_ptr<EngineDiagnostics> diagnostics_;
};

// This desktop offers no window text through accessibility to the engine: it always answers nothing.
class NoAccessibilityText final : public A11yExtractor {
 public:
  std::optional<std::string> extract(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
};

// Whether a grab of the primary output's top-left corner works; marks the diagnostics degraded when not. The X
// server refuses a grab with an error and never by blacking the picture out, so what the grab shows says nothing:
// a desktop whose top bar is black at that corner reads as well as any.
bool probe_screen_capture(platform::ScreenCapture& screen, EngineDiagnostics* diagnostics);

}  // namespace voro::context
