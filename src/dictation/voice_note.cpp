#include "dictation/voice_note.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "actions/typing.h"
#include "base/base64.h"
#include "base/random.h"
#include "base/text.h"

namespace voro::dictation {
namespace {

constexpr std::string_view kUnprepared = "Could not prepare the voice note attachment";
constexpr std::string_view kUnsecured = "Could not secure the voice note directory";

struct ContentType {
  std::string_view type;
  std::string_view extension;
};
constexpr std::array<ContentType, 7> kContentTypes{{{"audio/webm", "webm"},
                                                   {"audio/ogg", "ogg"},
                                                   {"audio/wav", "wav"},
                                                   {"audio/x-wav", "wav"},
                                                   {"audio/mpeg", "mp3"},
                                                   {"audio/mp4", "m4a"},
                                                   {"audio/m4a", "m4a"}}};

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now and answers whether the close succeeded (a late write error shows here).
  bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

DictationDelivery clipboard(std::string reason, const DeliveryPlan& plan) {
  return {"clipboard", std::move(reason), plan.app_kind, plan.paste_key};
}

Result<DictationDelivery, std::string> copy_transcript(DictationPorts& ports, const std::string& text,
                                                       DictationDelivery delivery) {
  if (auto copied = actions::leave_for_paste(ports.input.pasteboard, text, delivery.paste_key); !copied) {
    return err(copied.error().text());
  }
  return delivery;
}

}  // namespace

std::filesystem::path voice_note_directory() {
  const char* tmpdir = std::getenv("TMPDIR");
  const std::filesystem::path base = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  return base / "voro-voice-notes";
}

std::optional<std::string_view> voice_note_extension(std::string_view content_type) {
  const std::string_view type = trim(content_type.substr(0, content_type.find(';')));
  for (const auto& known : kContentTypes) {
    if (known.type == type) return known.extension;
  }
  return std::nullopt;
}

Result<void, std::string> write_private_file(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path parent = path.parent_path();
  if (parent.empty() || !path.has_filename()) return err(std::string(kUnprepared));
  struct stat seen {};
  if (::lstat(parent.c_str(), &seen) != 0) {
    std::error_code failed;
    if (errno != ENOENT || !std::filesystem::create_directories(parent, failed)) return err(std::string(kUnprepared));
  }
  // One descriptor for the check, the permissions and the creation: a link put in its place later is never used.
  Descriptor directory(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (directory.get() < 0 || ::fchmod(directory.get(), 0700) != 0) return err(std::string(kUnsecured));
  Descriptor file(::openat(directory.get(), path.filename().c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.get() < 0) return err(std::string(kUnprepared));
  if (!write_all(file.get(), bytes) || ::fsync(file.get()) != 0 || !file.close()) {
    return err(std::string(kUnprepared));
  }
  return {};
}

void sweep_voice_notes(const std::filesystem::path& directory, std::filesystem::file_time_type now) {
  std::error_code failed;
  if (std::filesystem::symlink_status(directory, failed).type() != std::filesystem::file_type::directory) return;
  std::filesystem::directory_iterator entries(directory, failed);
  if (failed) return;
  for (const auto& entry : entries) {
    std::error_code skip;
    if (entry.symlink_status(skip).type() != std::filesystem::file_type::regular || skip) continue;
    const std::string name = entry.path().filename().string();
    if (!is_valid_utf8(name) || !name.starts_with(kVoiceNotePrefix)) continue;
    const auto modified = entry.last_write_time(skip);
    if (skip || modified > now || now - modified < kVoiceNoteLifetime) continue;
    std::filesystem::remove(entry.path(), skip);
  }
}

Result<DictationDelivery, std::string> deliver_voice_note(DictationPorts& ports, DictationSession& session,
                                                         const VoiceNote& note, const ScheduleRemoval& remove_later) {
  auto planned = plan_delivery(ports, session, note.session_id, true);
  if (!planned) return err(std::move(planned.error()));
  const std::string transcript(trim(note.transcript));
  if (!planned->plan.inline_allowed()) {
    // Nothing of the audio is read: the transcript alone goes to the clipboard.
    if (!session.take_active(note.session_id)) return err(std::string(kCancelledSession));
    return copy_transcript(ports, transcript, clipboard(planned->plan.clipboard_reason(), planned->plan));
  }

  // Measured before decoding, so an oversized note is never decoded.
  const std::string_view audio = trim(note.audio_base64);
  if (audio.size() > kMaxVoiceNoteBase64Bytes) return err(std::string("Voice note must be no larger than 6 MB"));
  const auto bytes = base64_decode(audio);
  if (!bytes) return err(std::string("Voice note audio is invalid"));
  if (bytes->empty() || bytes->size() > kMaxVoiceNoteBytes) {
    return err(std::string("Voice note must be between 1 byte and 6 MB"));
  }
  const auto extension = voice_note_extension(note.content_type);
  if (!extension) return err(std::string("This voice note audio format is not supported"));
  const auto path = voice_note_directory() / fmt::format("{}{}.{}", kVoiceNotePrefix, new_uuid_v4(), *extension);
  if (auto written = write_private_file(path, *bytes); !written) return err(std::move(written.error()));

  // The file took a while to write: what is in front is looked at again.
  const DeliveryPlan plan = plan_again(ports, *planned, ports.clock().now() + kDeliveryPlanLimit);
  if (!plan.inline_allowed()) {
    if (!session.take_active(note.session_id)) {
      remove_quietly(path);
      return err(std::string(kCancelledSession));
    }
    remove_quietly(path);
    return copy_transcript(ports, transcript, clipboard(plan.clipboard_reason(), plan));
  }
  if (!session.take_active(note.session_id)) {
    remove_quietly(path);
    return err(std::string(kCancelledSession));
  }
  if (auto pasted = actions::paste_file(ports.input, path.string()); !pasted) {
    remove_quietly(path);
    return err(pasted.error().text());
  }
  remove_later(path);
  ports.clock().sleep_for(kTranscriptPause);
  const DictationDelivery pasted_inline{"inline", std::nullopt, plan.app_kind, plan.paste_key};
  if (transcript.empty()) return pasted_inline;
  const std::string labelled = fmt::format("Transcript: {}", transcript);
  if (actions::paste_preserving_clipboard(ports.input, labelled)) return pasted_inline;
  return copy_transcript(ports, labelled, clipboard("voice_note_attached_transcript_copied", plan));
}

}  // namespace voro::dictation
