#include "crm/contact_csv.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/atomic_file.h"
#include "platform/fake/fake_file_dialog.h"
#include "support/command_probe.h"
#include "support/temp_dir.h"

namespace voro::crm {
namespace {

namespace fs = std::filesystem;

class ContactCsvTest : public ::testing::Test {
 protected:
  ContactCsvTest() { register_contact_csv_command(probe.commands, runtime, dialog); }

  std::string pick(std::optional<fs::path> chosen) {
    dialog.choose(std::move(chosen));
    return probe.call("crm_pick_contact_csv");
  }
  fs::path file(const std::string& name, const std::string& bytes) {
    const fs::path path = dir.path() / name;
    EXPECT_TRUE(write_file_atomically(path, bytes));
    return path;
  }

  testing::TempDir dir;
  net::Runtime runtime;
  platform::fake::FakeFileDialog dialog;
  testing::CommandProbe probe;
};

TEST_F(ContactCsvTest, AnswersTheWholeTextOfASmallUtf8File) {
  EXPECT_EQ(pick(file("people.csv", "\xEF\xBB\xBFname\r\nJane\r\n")),
            "{\"filename\":\"people.csv\",\"content\":\"\xEF\xBB\xBFname\\r\\nJane\\r\\n\"}");
  const auto filters = dialog.filters();
  ASSERT_EQ(filters.size(), 1u);
  EXPECT_EQ(filters[0]->name, "Contact CSV");
  EXPECT_EQ(filters[0]->extensions, std::vector<std::string>{"csv"});

  const std::string at_limit(kContactCsvLimit, 'a');
  EXPECT_EQ(pick(file("big.csv", at_limit)).size(), at_limit.size() + 35);
  EXPECT_EQ(pick(file("bad-\xff.csv", "a,b\n")), R"({"filename":"contacts.csv","content":"a,b\n"})");
  // A link the user chose leads to its file, under the name the user saw.
  fs::create_symlink(file("target.csv", "x,y\n"), dir.path() / "chosen.csv");
  EXPECT_EQ(pick(dir.path() / "chosen.csv"), R"({"filename":"chosen.csv","content":"x,y\n"})");
}

TEST_F(ContactCsvTest, RefusalsHaveTheirSentences) {
  EXPECT_EQ(pick(std::nullopt), R"(error: "No file selected")");
  EXPECT_EQ(pick(file("empty.csv", "")), R"(error: "The selected CSV is empty.")");
  EXPECT_EQ(pick(file("over.csv", std::string(kContactCsvLimit + 1, 'a'))),
            R"(error: "The selected CSV exceeds the 2 MB import limit.")");
  EXPECT_EQ(pick(file("latin1.csv", "name\nJos\xE9\n")), R"(error: "Voro could not read this CSV as UTF-8 text.")");
  EXPECT_EQ(pick(dir.path() / "missing.csv"), R"(error: "read CSV metadata: No such file or directory")");
}

}  // namespace
}  // namespace voro::crm
