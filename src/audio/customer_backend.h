#pragma once
// The two ways to capture the call's audio share one frame path and one watchdog; they differ in the native
// source, how they fold planar buffers, their backend name and their log texts. The backend names are part of what
// the pages read; the logs name what this system actually records from.

#include <string_view>

#include "audio/mono_fold.h"
#include "platform/audio_capture.h"

namespace voro::audio {

struct CustomerBackend {
  std::string_view name;      // the `backend` of health events and of the capture status
  std::string_view log_name;  // the source as the log names it
  platform::CaptureSourceKind source;
  PlanarMix planar_mix;
  std::string_view log_target;
  std::string_view gap_warning;
  std::string_view recovery_failed_warning;
  std::string_view enqueue_failed;
  std::string_view stop_failed_warning;
  std::string_view panicked_warning;
};

inline constexpr CustomerBackend kScreenCaptureAudio{
    "screen_capture_kit",
    "default output monitor",
    platform::CaptureSourceKind::SystemAudio,
    PlanarMix::FirstTwo,
    "voro_desktop_lib::system_audio",
    "system audio callbacks stopped; recreating capture stream",
    "system audio stream recovery attempt failed",
    "system audio enqueue failed",
    "system audio stop_capture failed",
    "system audio capture worker panicked during teardown",
};

inline constexpr CustomerBackend kProcessTapAudio{
    "core_audio_tap",
    "speaker output monitor",
    platform::CaptureSourceKind::ProcessTap,
    PlanarMix::All,
    "voro_desktop_lib::system_audio_tap",
    "speaker output monitor callbacks stopped; recreating capture resources",
    "speaker output monitor recovery attempt failed",
    "speaker output monitor enqueue failed",
    "speaker output monitor stop failed during teardown",
    "speaker output monitor worker panicked during teardown",
};

}  // namespace voro::audio
