#include "dictation/voice_note.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/base64.h"
#include "dictation/dictation_fixture.h"
#include "support/temp_dir.h"

namespace voro::dictation {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::kCtrlV;
using testing::kMail;
using testing::Press;

unsigned mode_of(const fs::path& path) {
  struct stat seen {};
  ::lstat(path.c_str(), &seen);
  return seen.st_mode & 07777U;
}

std::vector<std::string> names_in(const fs::path& directory) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(directory, ignored)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(VoiceNoteFiles, ContentTypesAreComparedExactly) {
  EXPECT_EQ(voice_note_extension("audio/webm;codecs=opus"), "webm");
  EXPECT_EQ(voice_note_extension(" audio/x-wav "), "wav");
  EXPECT_EQ(voice_note_extension("audio/mp4"), "m4a");
  EXPECT_EQ(voice_note_extension("Audio/WebM"), std::nullopt);
  EXPECT_EQ(voice_note_extension("audio/flac"), std::nullopt);
  EXPECT_EQ(voice_note_extension(""), std::nullopt);

  const voro::testing::ScopedEnv tmp("TMPDIR", std::string("/var/tmp/x"));
  EXPECT_EQ(voice_note_directory(), fs::path("/var/tmp/x/voro-voice-notes"));
  const voro::testing::ScopedEnv unset("TMPDIR", std::nullopt);
  EXPECT_EQ(voice_note_directory(), fs::path("/tmp/voro-voice-notes"));
}

TEST(VoiceNoteFiles, PrivateFilesGoOnlyIntoARealDirectoryOfTheirOwn) {
  const voro::testing::TempDir temp;
  const fs::path notes = temp.path() / "a" / "voro-voice-notes";
  ASSERT_TRUE(write_private_file(notes / "one.webm", "audio"));
  EXPECT_EQ(mode_of(notes), 0700U);
  EXPECT_EQ(mode_of(notes / "one.webm"), 0600U);
  std::ifstream written(notes / "one.webm");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "audio");

  EXPECT_EQ(write_private_file(notes / "one.webm", "again").error(), "Could not prepare the voice note attachment");
  EXPECT_EQ(write_private_file("one.webm", "x").error(), "Could not prepare the voice note attachment");

  // A link where the directory should be is never followed, nor is a file.
  const fs::path elsewhere = temp.path() / "elsewhere";
  fs::create_directory(elsewhere);
  fs::create_directory_symlink(elsewhere, temp.path() / "linked");
  EXPECT_EQ(write_private_file(temp.path() / "linked" / "n.webm", "x").error(),
            "Could not secure the voice note directory");
  EXPECT_TRUE(names_in(elsewhere).empty());
  std::ofstream(temp.path() / "plain") << "x";
  EXPECT_EQ(write_private_file(temp.path() / "plain" / "n.webm", "x").error(),
            "Could not secure the voice note directory");
  // A directory of another user cannot be made private: the root directory stands in for one.
  if (::geteuid() != 0) {
    EXPECT_EQ(write_private_file("/n.webm", "x").error(), "Could not secure the voice note directory");
  }
}

TEST(VoiceNoteFiles, TheSweepRemovesOnlyOldNotes) {
  const voro::testing::TempDir temp;
  const fs::path notes = temp.path() / "voro-voice-notes";
  fs::create_directory(notes);
  const auto now = fs::file_time_type::clock::now();
  const auto make = [&](const std::string& name, std::chrono::seconds age) {
    std::ofstream(notes / name) << "x";
    fs::last_write_time(notes / name, now - age);
  };
  make("Voro Voice Note old.webm", 600s);
  make("Voro Voice Note young.webm", 599s);
  make("Voro Voice Note future.webm", -60s);
  make("Other old.webm", 3600s);
  fs::create_directory(notes / "Voro Voice Note dir");
  fs::last_write_time(notes / "Voro Voice Note dir", now - 3600s);
  fs::create_symlink(notes / "Other old.webm", notes / "Voro Voice Note link");
  sweep_voice_notes(notes, now);
  EXPECT_EQ(names_in(notes), (std::vector<std::string>{"Other old.webm", "Voro Voice Note dir",
                                                       "Voro Voice Note future.webm", "Voro Voice Note link",
                                                       "Voro Voice Note young.webm"}));

  // A directory that is a link is not swept at all.
  fs::create_directory_symlink(notes, temp.path() / "linked");
  make("Voro Voice Note old.webm", 600s);
  sweep_voice_notes(temp.path() / "linked", now);
  EXPECT_TRUE(fs::exists(notes / "Voro Voice Note old.webm"));
}

class VoiceNoteTest : public testing::DictationDesk {
 protected:
  Result<DictationDelivery, std::string> deliver_to(std::string id, std::string audio, std::string type,
                                                    std::string transcript) {
    return deliver_voice_note(ports, session, {std::move(id), std::move(audio), std::move(type), std::move(transcript)},
                              [this](fs::path path) { scheduled.push_back(std::move(path)); });
  }
  Result<DictationDelivery, std::string> deliver(std::string audio, std::string type = "audio/webm;codecs=opus",
                                                 std::string transcript = "  see you at noon ") {
    return deliver_to(begin(), std::move(audio), std::move(type), std::move(transcript));
  }
  std::vector<std::string> notes() const { return names_in(temp.path() / "voro-voice-notes"); }

  voro::testing::TempDir temp;
  voro::testing::ScopedEnv tmpdir{"TMPDIR", temp.path().string()};
  std::vector<fs::path> scheduled;
};

TEST_F(VoiceNoteTest, TheNoteIsAttachedThenItsTranscriptPasted) {
  std::vector<std::vector<std::string>> pasted_types;
  keys.set_on_press([&](const Press&) {
    std::vector<std::string> types;
    const auto items = pasteboard.items();
    for (const auto& entry : items.at(0).entries) types.push_back(entry.type);
    pasted_types.push_back(types);
  });
  pasteboard.copy_from_elsewhere({platform::PasteboardItem{{{"text/plain;charset=utf-8", "mine"}}}});
  const auto delivered = deliver(base64_encode("OggS-audio"));
  ASSERT_TRUE(delivered) << delivered.error();
  EXPECT_EQ(*delivered, (DictationDelivery{"inline", std::nullopt, "slack"}));
  ASSERT_EQ(scheduled.size(), 1U);
  EXPECT_EQ(scheduled[0].parent_path(), temp.path() / "voro-voice-notes");
  EXPECT_TRUE(scheduled[0].filename().string().starts_with("Voro Voice Note "));
  EXPECT_EQ(scheduled[0].extension(), ".webm");
  EXPECT_EQ(mode_of(scheduled[0]), 0600U);
  EXPECT_EQ(keys.presses(), (std::vector<Press>{kCtrlV, kCtrlV}));
  ASSERT_EQ(pasted_types.size(), 2U);
  EXPECT_EQ(pasted_types[0].at(0), "text/uri-list");
  EXPECT_EQ(pasteboard.text(), "mine") << "the user's clipboard comes back";

  // An empty transcript: the attachment alone, and the clipboard untouched.
  const auto changes = pasteboard.change_count();
  EXPECT_EQ(deliver(base64_encode("a"), "audio/ogg", " \n")->delivery, "inline");
  EXPECT_EQ(keys.presses().size(), 3U);
  EXPECT_EQ(pasteboard.text(), "mine");
  EXPECT_GT(pasteboard.change_count(), changes);
}

TEST_F(VoiceNoteTest, TheLimitsAndFormatsOfTheAudio) {
  const std::string largest_text(kMaxVoiceNoteBase64Bytes, 'A');
  struct Case {
    const char* name;
    std::string audio;
    std::string type;
    std::string error;
  };
  const std::string exact = base64_encode(std::string(kMaxVoiceNoteBytes, 'a'));
  const Case cases[] = {
      {"8,388,613 characters", largest_text + "A", "audio/webm", "Voice note must be no larger than 6 MB"},
      {"8,388,612 characters decode to more than 6 MB", largest_text, "audio/webm",
       "Voice note must be between 1 byte and 6 MB"},
      {"6,291,457 bytes", base64_encode(std::string(kMaxVoiceNoteBytes + 1, 'a')), "audio/webm",
       "Voice note must be between 1 byte and 6 MB"},
      {"empty", "", "audio/webm", "Voice note must be between 1 byte and 6 MB"},
      {"a whole quantum", "YWJj", "audio/webm", ""},
      {"not base64", "!!", "audio/webm", "Voice note audio is invalid"},
      {"unpadded", "YWI", "audio/webm", "Voice note audio is invalid"},
      {"capitals", "YWJj", "Audio/WebM", "This voice note audio format is not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto delivered = deliver(c.audio, c.type);
    if (c.error.empty()) {
      EXPECT_TRUE(delivered) << delivered.error();
    } else {
      EXPECT_EQ(delivered.error(), c.error);
      EXPECT_TRUE(session.active(begin())) << "a refused note leaves the session running";
      ASSERT_TRUE(session.take_active(begin()));
    }
  }
  const auto six = deliver(exact);
  EXPECT_TRUE(six) << six.error();
  EXPECT_EQ(scheduled.size(), 2U);
  EXPECT_EQ(notes().size(), 2U) << "only pasted notes stay, until their removal";
}

TEST_F(VoiceNoteTest, WhenTheNoteCannotBePastedOnlyTheTranscriptIsCopied) {
  // Inline is not allowed from the start: nothing of the audio is even decoded.
  workspace.set_activation_accepted(false);
  const std::string first = begin();
  show(kMail, std::nullopt);
  auto moved = deliver_to(first, "!!", "audio/webm", "  see you at noon ");
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(*moved, (DictationDelivery{"clipboard", "target_changed", "slack"}));
  EXPECT_EQ(pasteboard.text(), "see you at noon");
  EXPECT_TRUE(notes().empty());

  // The field changes while the file is written: the second plan forbids the paste and the file goes at once.
  show(testing::kSlack, testing::slack_field());
  const std::string id = begin();
  focused.set_before_read([&] {
    if (fs::exists(temp.path() / "voro-voice-notes") && !names_in(temp.path() / "voro-voice-notes").empty()) {
      focused.set(testing::slack_field("another-composer"));
    }
  });
  const auto replanned = deliver_to(id, base64_encode("a"), "audio/webm", "hi");
  ASSERT_TRUE(replanned) << replanned.error();
  EXPECT_EQ(*replanned, (DictationDelivery{"clipboard", "field_changed", "slack"}));
  EXPECT_EQ(pasteboard.text(), "hi");
  EXPECT_TRUE(notes().empty());
  EXPECT_TRUE(scheduled.empty());
  focused.set_before_read({});

  // A failed attachment paste removes the file; a failed transcript paste copies it instead.
  show(testing::kSlack, testing::slack_field());
  keys.fail_after(0, testing::kKeyDownFailed);
  EXPECT_FALSE(deliver(base64_encode("a")));
  EXPECT_TRUE(notes().empty());
  keys.fail_after(1, testing::kKeyDownFailed);
  const auto half = deliver(base64_encode("a"));
  ASSERT_TRUE(half) << half.error();
  EXPECT_EQ(*half, (DictationDelivery{"clipboard", "voice_note_attached_transcript_copied", "slack"}));
  EXPECT_EQ(pasteboard.text(), "Transcript: see you at noon");
  EXPECT_EQ(notes().size(), 1U);
}

TEST_F(VoiceNoteTest, ACancelledSessionDeliversNothing) {
  const std::string id = begin();
  ASSERT_TRUE(session.take_active(id));
  EXPECT_EQ(deliver_to(id, base64_encode("a"), "audio/webm", "hi").error(), "That dictation session was cancelled");
  EXPECT_TRUE(notes().empty());
  EXPECT_TRUE(keys.presses().empty());
}

}  // namespace
}  // namespace voro::dictation
