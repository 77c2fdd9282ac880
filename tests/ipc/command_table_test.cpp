#include "ipc/command_table.h"

#include <gtest/gtest.h>

#include <set>

namespace voro::ipc {
namespace {

TEST(CommandTable, HoldsEveryCommandOnceWithItsKind) {
  const auto table = command_table();
  std::set<std::string_view> names;
  int sync = 0;
  int async = 0;
  int no_args = 0;
  for (const auto& entry : table) {
    names.insert(entry.name);
    sync += entry.kind == CommandKind::Sync;
    async += entry.kind != CommandKind::Sync;
    no_args += entry.kind == CommandKind::AsyncNoArgs;
  }
  EXPECT_EQ(names.size(), table.size());
  EXPECT_EQ(table.size(), 302u);
  // The two capture starts, the dictation microphone's start and stop, and the call-detection diagnostics run as
  // tasks: opening or closing a device stream and probing for calls may wait for the platform's audio service. So
  // do the dictation steps that wait for the field probe or paste, and keeping a new session or reading the stored
  // one again, which wait on the keyring.
  EXPECT_EQ(sync, 134);
  EXPECT_EQ(async, 168);
  EXPECT_EQ(no_args, 17);
}

TEST(CommandTable, MatchesNamesExactly) {
  EXPECT_EQ(command_kind("get_keystone_url"), CommandKind::Sync);
  EXPECT_EQ(command_kind("voro_ask"), CommandKind::Async);
  EXPECT_EQ(command_kind("team_list_members"), CommandKind::AsyncNoArgs);
  EXPECT_EQ(command_kind("notch_focus"), std::nullopt);
  EXPECT_EQ(command_kind("Get_keystone_url"), std::nullopt);
  EXPECT_EQ(command_kind(" get_keystone_url"), std::nullopt);
  EXPECT_EQ(command_kind("get_keystone_ur"), std::nullopt);
}

}  // namespace
}  // namespace voro::ipc
