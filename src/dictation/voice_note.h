#pragma once
// Voice notes delivered by a dictation session: the recorded audio pasted into the session's field as a file
// attachment, followed by its transcript; or only the transcript on the clipboard when the note cannot be pasted.
// Note files are private: owner-only in a directory of their own, removed 600 s after the paste (or at once on any
// path that does not paste them), and swept at start-up when older than that.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "dictation/delivery.h"

namespace voro::dictation {

inline constexpr std::size_t kMaxVoiceNoteBase64Bytes = 8'388'612;
inline constexpr std::size_t kMaxVoiceNoteBytes = 6'291'456;
inline constexpr std::chrono::milliseconds kTranscriptPause{800};
inline constexpr std::chrono::seconds kVoiceNoteLifetime{600};
inline constexpr std::string_view kVoiceNotePrefix = "Voro Voice Note ";

// TMPDIR (else "/tmp") joined with "voro-voice-notes"; computed on every call, nothing created.
std::filesystem::path voice_note_directory();
// The file extension of a content type: the part before ";", trimmed, compared exactly (case matters).
std::optional<std::string_view> voice_note_extension(std::string_view content_type);

// Creates the file with mode 0600 in its parent, which is created when missing and must be a real directory (not a
// link), made 0700. The directory is opened once and the file created relative to it, so a shared temporary folder
// cannot swap the directory between the check and the write.
Result<void, std::string> write_private_file(const std::filesystem::path& path, std::string_view bytes);

// Removes regular files named "Voro Voice Note …" that were last modified at least 600 s before `now`; links,
// directories, other names and files modified in the future stay. Every failure is ignored.
void sweep_voice_notes(const std::filesystem::path& directory, std::filesystem::file_time_type now);

struct VoiceNote {
  std::string session_id;
  std::string audio_base64;
  std::string content_type;
  std::string transcript;
};

// Removes the pasted note's file later; the program runs it as a runtime task after kVoiceNoteLifetime.
using ScheduleRemoval = std::function<void(std::filesystem::path)>;

// Blocks: the probe wait, a reactivation, the pastes and the pause between them.
Result<DictationDelivery, std::string> deliver_voice_note(DictationPorts& ports, DictationSession& session,
                                                         const VoiceNote& note, const ScheduleRemoval& remove_later);

}  // namespace voro::dictation
