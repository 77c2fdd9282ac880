#include "session/session_commands.h"

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "client/keychain_fixture.h"
#include "client/session_sign_out_owed.h"
#include "client/session_tokens.h"
#include "client/session_writes.h"
#include "feature_flags/feature_flags.h"
#include "net/runtime.h"
#include "session/session_hooks.h"
#include "support/command_probe.h"
#include "support/contract_case.h"
#include "support/temp_dir.h"
#include "support/test_jwt.h"

namespace voro::client {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class SessionCommandsTest : public KeychainTest {
 protected:
  void SetUp() override {
    KeychainTest::SetUp();
    services::set_enabled({});
    register_session_commands(probe.commands, clock);
  }
  void TearDown() override {
    services::set_enabled({});
    KeychainTest::TearDown();
  }

  std::string token(std::chrono::seconds from_now, std::string_view sub = testing::kTestUserId) const {
    auto claims = testing::account_claims(clock.wall_now() + from_now);
    claims["sub"] = sub;
    return testing::make_test_jwt(claims);
  }
  std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (const auto& sent : probe.events->sent()) names.push_back(sent.event);
    return names;
  }
  // Every hook records its step; `failing` names the one that fails.
  void install_recording_hooks(ipc::App& app, std::string failing = "") {
    auto step = [this](std::string name) {
      return [this, name](ipc::App&) { steps.push_back(name); };
    };
    auto fallible = [this, failing](std::string name) {
      return [this, name, failing](ipc::App&) -> Result<void, std::string> {
        steps.push_back(name);
        if (name == failing) return err(name + " failed");
        return {};
      };
    };
    install_session_hooks(app, [&](SessionHooks& hooks) {
      hooks.cancel_dictation_stream = step("cancel dictation stream");
      hooks.stop_live_capture = fallible("stop live capture");
      hooks.clear_pending_act = step("clear pending act");
      hooks.purge_dictation = step("purge dictation");
      hooks.clear_tray_meeting = fallible("clear tray meeting");
      hooks.unregister_notch_hotkeys = step("unregister hotkeys");
      hooks.hide_notch = fallible("hide notch");
      hooks.open_onboarding_window = fallible("open onboarding");
    });
  }
  void sign_in_everywhere() {
    remember_session_token(token(3600s));
    remember_refresh_token("refresh-1");
    store(kSessionJwtAccount, token(3600s));
    store(kRefreshTokenAccount, "refresh-1");
    store(kEnabledFeaturesAccount, "[\"drive\"]");
    services::set_enabled({"drive"});
  }
  void expect_everything_cleared() const {
    EXPECT_EQ(memory_session_token_any(), std::nullopt);
    EXPECT_EQ(take_cached_refresh_token(), std::nullopt);
    EXPECT_EQ(stored(kSessionJwtAccount), std::nullopt);
    EXPECT_EQ(stored(kRefreshTokenAccount), std::nullopt);
    EXPECT_EQ(stored(kEnabledFeaturesAccount), std::nullopt);
    EXPECT_EQ(services::enabled_list().size(), 5u);
  }

  ManualClock clock;
  testing::CommandProbe probe;
  std::vector<std::string> steps;
};

TEST_F(SessionCommandsTest, StatusReadsAnExpiredStoredTokenAsSignedOutWithItsIds) {
  EXPECT_EQ(probe.call("get_auth_status"),
            R"({"signed_in":false,"has_account":false,"user_id":null,"team_id":null})");
  EXPECT_EQ(probe.call("is_signed_in"), "false");

  store(kSessionJwtAccount, token(-10s));
  EXPECT_EQ(probe.call("get_auth_status"),
            fmt::format(R"({{"signed_in":false,"has_account":true,"user_id":"{}","team_id":"{}"}})",
                        testing::kTestUserId, testing::kTestTeamId));
  EXPECT_EQ(probe.call("is_signed_in"), "false");

  forget_session_token();
  store(kSessionJwtAccount, token(3600s, "device-1"));
  EXPECT_EQ(probe.call("get_auth_status"),
            fmt::format(R"({{"signed_in":true,"has_account":false,"user_id":"device-1","team_id":"{}"}})",
                        testing::kTestTeamId));
  EXPECT_EQ(probe.call("is_signed_in"), "true");
}

TEST_F(SessionCommandsTest, AuthorizationReadsOnlyTheMemoryToken) {
  const auto authorization = [this] { return nlohmann::json::parse(probe.call("get_session_authorization")); };
  const auto contract = [](const std::string& name) {
    return testing::contract_case("commands/get_session_authorization.json", name).at("result");
  };
  store(kSessionJwtAccount, token(3600s));
  EXPECT_EQ(authorization(), contract("no_session"));
  remember_session_token(token(3600s));
  EXPECT_EQ(authorization(), contract("member"));
  remember_session_token(token(30s));
  EXPECT_EQ(authorization(), contract("no_session"));

  // The roles come from the token's claims as they stand; the pages decide what each role may do.
  struct Seat {
    const char* sales_role;
    const char* role;
    const char* contract_case;
  };
  for (const auto& seat : {Seat{"manager", "owner", "owner"}, Seat{"sdr", "rep", "rep"},
                           Seat{"manager", "rep", "misconfigured_manager"}}) {
    auto claims = testing::account_claims(clock.wall_now() + 3600s);
    claims["sales_role"] = seat.sales_role;
    claims["role"] = seat.role;
    remember_session_token(testing::make_test_jwt(claims));
    EXPECT_EQ(authorization(), contract(seat.contract_case));
  }
}

TEST_F(SessionCommandsTest, PersistWritesAFreshMemorySessionAndAnnouncesIt) {
  net::Runtime runtime({.clock = &clock});
  const auto persist = [&] { return runtime.block_on([&] { return persist_auth_session(runtime, probe.app); }); };
  remember_session_token(token(30s));
  EXPECT_TRUE(persist());
  EXPECT_THAT(event_names(), IsEmpty());
  EXPECT_THAT(keychain_->items(), IsEmpty());

  const std::string fresh = token(3600s);
  store(kRefreshTokenAccount, "older-refresh");
  remember_session_token(fresh);
  services::set_enabled({"drive"});
  EXPECT_TRUE(persist());
  EXPECT_THAT(event_names(), ElementsAre("auth:signed-in"));
  EXPECT_EQ(probe.events->sent().at(0).payload, "null");
  // Answered once the writer wrote it.
  EXPECT_EQ(stored(kSessionJwtAccount), fresh);
  EXPECT_EQ(stored(kRefreshTokenAccount), "older-refresh") << "no cached refresh token: the stored one stays";
  const auto features = nlohmann::json::parse(stored(kEnabledFeaturesAccount).value_or("[]"));
  EXPECT_EQ(features.size(), 6u);
}

// A keychain that refuses the session (a full disk under the keyring): the user is signed in now, and the answer
// says that the session will not be there at the next start.
TEST_F(SessionCommandsTest, PersistSaysWhenTheKeychainRefusedTheSession) {
  net::Runtime runtime({.clock = &clock});
  keychain_->fail_account(std::string(kSessionJwtAccount), platform::keychain_failure("No space left on device"));
  remember_session_token(token(3600s));
  const auto persisted = runtime.block_on([&] { return persist_auth_session(runtime, probe.app); });
  ASSERT_FALSE(persisted);
  EXPECT_EQ(nlohmann::json(persisted.error()),
            testing::contract_case("commands/persist_auth_session.json", "not_kept").at("error"));
  EXPECT_THAT(event_names(), ElementsAre("auth:signed-in"));
  EXPECT_TRUE(memory_session_token_any());
}

TEST_F(SessionCommandsTest, ClearLocalSessionRunsEveryStepInOrderAndLeavesTheWindows) {
  sign_in_everywhere();
  install_recording_hooks(probe.app);
  EXPECT_EQ(probe.call("clear_local_session"), "null");
  EXPECT_THAT(steps, ElementsAre("cancel dictation stream", "stop live capture", "clear pending act",
                                 "purge dictation", "clear tray meeting", "unregister hotkeys"));
  EXPECT_THAT(event_names(), ElementsAre("auth:account-boundary", "auth:signed-out"));
  expect_everything_cleared();
}

TEST_F(SessionCommandsTest, SignOutCleanupAlsoHidesTheNotchAndOpensOnboarding) {
  sign_in_everywhere();
  install_recording_hooks(probe.app);
  EXPECT_TRUE(clear_local_auth_state(probe.app));
  EXPECT_THAT(steps, ElementsAre("cancel dictation stream", "stop live capture", "clear pending act",
                                 "purge dictation", "clear tray meeting", "unregister hotkeys", "hide notch",
                                 "open onboarding"));
  EXPECT_THAT(event_names(), ElementsAre("auth:account-boundary", "auth:signed-out"));
  expect_everything_cleared();
}

TEST_F(SessionCommandsTest, CleanupsStopAtTheFirstFailingStep) {
  struct Case {
    std::string failing;
    bool sign_out;
    std::string answer;
    bool session_cleared;
  };
  const Case cases[] = {
      {"stop live capture", false,
       R"(error: "stop live capture before clearing session: stop live capture failed")", false},
      {"stop live capture", true,
       R"(error: "stop live capture before clearing auth state: stop live capture failed")", false},
      {"clear tray meeting", false, R"(error: "clear menu-bar meeting: clear tray meeting failed")", true},
      {"hide notch", true, R"(error: "hide notch: hide notch failed")", true},
      {"open onboarding", true, R"(error: "open sign-in window: open onboarding failed")", true},
  };
  for (const Case& c : cases) {
    testing::CommandProbe case_probe;
    register_session_commands(case_probe.commands, clock);
    steps.clear();
    sign_in_everywhere();
    install_recording_hooks(case_probe.app, c.failing);
    std::string answer;
    if (c.sign_out) {
      auto cleared = clear_local_auth_state(case_probe.app);
      answer = cleared ? "null" : "error: \"" + cleared.error() + "\"";
    } else {
      answer = case_probe.call("clear_local_session");
    }
    EXPECT_EQ(answer, c.answer) << c.failing;
    EXPECT_EQ(memory_session_token_any().has_value(), !c.session_cleared) << c.failing;
    EXPECT_EQ(stored(kSessionJwtAccount).has_value(), !c.session_cleared) << c.failing;
    EXPECT_EQ(steps.back(), c.failing);
    EXPECT_FALSE(sign_out_owed()) << c.failing;
  }
}

TEST_F(SessionCommandsTest, TheKeychainIsClearedEvenWhenItsSessionCannotBeRead) {
  sign_in_everywhere();
  // The refresh item does not read as text, so the stored session cannot be loaded; the items are deleted anyway.
  store(kRefreshTokenAccount, "\xff\xfe");
  EXPECT_EQ(probe.call("clear_local_session"), "null");
  expect_everything_cleared();
}

// A keychain that refuses the clear: the user is signed out all the same (every step runs), the answer says that
// the keychain was not cleared, and the sign-out is owed until it is. When the data folder cannot keep it owed
// either, the answer says that the sign-out holds for this run only.
TEST_F(SessionCommandsTest, AFailedKeychainClearIsOwedAndReportedAfterEveryStep) {
  testing::TempDir data;
  ASSERT_TRUE(write_file_atomically(data.path() / "not-a-folder", "", kUserOnlyMode));
  struct Case {
    std::filesystem::path owed_file;
    const char* answer;
  };
  const Case cases[] = {
      {data.path() / std::string(kSignOutOwedFileName), R"(error: "clear session: keychain: locked")"},
      {data.path() / "not-a-folder" / std::string(kSignOutOwedFileName),
       R"(error: "signed out for this run only: clear session: keychain: locked")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owed_file.string());
    testing::CommandProbe case_probe;
    register_session_commands(case_probe.commands, clock);
    keep_owed_sign_out_in(c.owed_file);
    sign_in_everywhere();
    keychain_->fail_account(std::string(kRefreshTokenAccount), platform::KeychainError{"locked"});
    EXPECT_EQ(case_probe.call("clear_local_session"), c.answer);
    EXPECT_EQ(memory_session_token_any(), std::nullopt);
    EXPECT_EQ(services::enabled_list().size(), 5u);
    EXPECT_EQ(stored(kSessionJwtAccount), std::nullopt);
    EXPECT_EQ(case_probe.events->sent().back().event, "auth:signed-out");
    EXPECT_TRUE(sign_out_owed());
    keychain_->fail_account(std::string(kRefreshTokenAccount), std::nullopt);
    ASSERT_TRUE(settle_owed_sign_out());
    keep_owed_sign_out_in({});
  }
}

// Something that is not the owed sign-out's file in its place: a folder with files in it, which no sign-out could
// replace or remove, is set aside; the start counts the sign-out as owed once (the safe side of the doubt), and
// the next start finds nothing owed.
TEST_F(SessionCommandsTest, AFolderInPlaceOfTheOwedSignOutIsSetAside) {
  testing::TempDir data;
  const auto owed_file = data.path() / std::string(kSignOutOwedFileName);
  ASSERT_TRUE(write_file_atomically(owed_file / "the user's note", "keep me", kUserOnlyMode));
  keep_owed_sign_out_in(owed_file);
  EXPECT_TRUE(sign_out_owed());
  EXPECT_FALSE(std::filesystem::exists(owed_file));
  std::vector<std::filesystem::path> aside;
  for (const auto& entry : std::filesystem::directory_iterator(data.path())) aside.push_back(entry.path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(aside[0].filename().string().starts_with("sign-out-owed.unusable-"));
  EXPECT_EQ(read_file(aside[0] / "the user's note").value_or(""), "keep me");

  ASSERT_TRUE(settle_owed_sign_out());
  keep_owed_sign_out_in({});
  keep_owed_sign_out_in(owed_file);
  EXPECT_FALSE(sign_out_owed());
  keep_owed_sign_out_in({});
}

}  // namespace
}  // namespace voro::client
