#include "client/session_writes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "client/keychain_fixture.h"
#include "client/session_sign_out_owed.h"
#include "support/temp_dir.h"

namespace voro::client {
namespace {

class SessionWritesTest : public KeychainTest {
 protected:
  // A write of the access token that records that it ran.
  SessionWrite writes(std::string token) {
    return [this, token] {
      ran_.push_back(token);
      return write_secret(kSessionJwtAccount, token);
    };
  }
  std::vector<std::string> ran_;  // touched only by the writer's thread, read after a wait
};

TEST_F(SessionWritesTest, RunInOrderAndAClearComesAfterWhatWasQueuedBefore) {
  keychain_->set_delay(std::chrono::microseconds(500));
  const auto generation = session_clear_generation();
  queue_session_write(generation, writes("a"), {});
  queue_session_write(generation, writes("b"), {});
  wait_for_session_writes();
  EXPECT_EQ(ran_, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(stored(kSessionJwtAccount), "b");

  queue_session_write(session_clear_generation(), writes("c"), {});
  ASSERT_TRUE(clear_stored_session());
  EXPECT_EQ(stored(kSessionJwtAccount), std::nullopt);
}

// Tokens read before a clear never land after it; a session signed in after the clear is written.
TEST_F(SessionWritesTest, AWriteReadBeforeAClearIsDropped) {
  const auto before = session_clear_generation();
  ASSERT_TRUE(clear_stored_session());
  queue_session_write(before, writes("signed-out"), {});
  queue_session_write(session_clear_generation(), writes("signed-in-again"), {});
  wait_for_session_writes();
  EXPECT_EQ(ran_, (std::vector<std::string>{"signed-in-again"}));
  EXPECT_EQ(stored(kSessionJwtAccount), "signed-in-again");
}

// A renewal that ends after a sign-out adopts nothing; the clear forgets the memory copy in its own step.
TEST_F(SessionWritesTest, AdoptionAfterAClearIsRefused) {
  const auto before = session_clear_generation();
  EXPECT_TRUE(adopt_unless_cleared(before, [] { remember_session_token("renewed"); }));
  ASSERT_TRUE(clear_stored_session(forget_session_token));
  EXPECT_EQ(memory_session_token_any(), std::nullopt);
  bool ran = false;
  EXPECT_FALSE(adopt_unless_cleared(before, [&ran] { ran = true; }));
  EXPECT_FALSE(ran);
  EXPECT_TRUE(adopt_unless_cleared(session_clear_generation(), [&ran] { ran = true; }));
  EXPECT_TRUE(ran);
}

TEST_F(SessionWritesTest, FailuresReachTheirHandlerAndTheClearAnswersItsOwn) {
  keychain_->fail_account(std::string(kSessionJwtAccount), platform::keychain_failure("denied"));
  std::vector<std::string> failures;
  queue_session_write(session_clear_generation(), writes("a"),
                      [&failures](const SessionError& error) { failures.push_back(error.text()); });
  wait_for_session_writes();
  EXPECT_EQ(failures, (std::vector<std::string>{"keychain: Platform secure storage failure: denied"}));
  const auto cleared = clear_stored_session();
  ASSERT_FALSE(cleared);
  EXPECT_EQ(cleared.error().text(), "keychain: Platform secure storage failure: denied");
}

// A keyring that holds a write (an unlock prompt nobody answers) is waited on for the limit, counted from the
// start of that write: past it every wait, read and clear answers at once, the last two as unanswered. Everything
// queued still runs in its turn once the keyring answers.
TEST_F(SessionWritesTest, AKeyringHeldPastTheLimitIsWaitedOnNoLonger) {
  KeyringTime keyring_time;
  keychain_->hold();
  queue_session_write(session_clear_generation(), writes("held"), {});
  keychain_->wait_until_holding();
  keyring_time.clock.advance(kKeyringWaitLimit);

  EXPECT_FALSE(wait_for_session_writes());
  const auto loaded = load_session_after_writes();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().kind, SessionError::Kind::Unanswered);
  const auto cleared = clear_stored_session();
  ASSERT_FALSE(cleared);
  EXPECT_EQ(cleared.error().text(), "keychain: Couldn't access platform secure storage: no answer within 5 s");

  keychain_->release();
  time_session_writes_with(system_clock());
  ASSERT_TRUE(wait_for_session_writes());
  EXPECT_EQ(ran_, (std::vector<std::string>{"held"}));
  EXPECT_EQ(stored(kSessionJwtAccount), std::nullopt) << "the clear ran after the write";
}

// A sign-out is owed in the data folder while the keychain has not taken its clear: the user who quits then finds
// the next start signed out.
class OwedSignOutTest : public SessionWritesTest {
 protected:
  void SetUp() override {
    SessionWritesTest::SetUp();
    keep_owed_sign_out_in(owed_file);
  }
  void TearDown() override {
    SessionWritesTest::TearDown();
    keep_owed_sign_out_in({});
  }
  bool owed_on_disk() const { return std::filesystem::exists(owed_file); }

  testing::TempDir data;
  const std::filesystem::path owed_file = data.path() / std::string(kSignOutOwedFileName);
};

// The bus away or the keyring stopped: the clear fails (or is not answered), and the sign-out stays owed, on disk
// from before the clear was asked. Meanwhile the signed-out session is never read back; once the keychain takes a
// clear, nothing is owed any more.
TEST_F(OwedSignOutTest, AClearTheKeychainDidNotTakeStaysOwedUntilOneIsDone) {
  struct Case {
    const char* name;
    bool hung;  // not answered within the limit, rather than refused
  };
  for (const Case& fault : {Case{"refused", false}, Case{"unanswered", true}}) {
    SCOPED_TRACE(fault.name);
    KeyringTime keyring_time;
    store(kSessionJwtAccount, "signed-out-session");
    store(kEnabledFeaturesAccount, "[\"drive\"]");
    if (fault.hung) {
      // The keyring holds the write before the sign-out past the limit: the clear is not even asked yet.
      keychain_->hold();
      queue_session_write(session_clear_generation(), writes("before the sign-out"), {});
      keychain_->wait_until_holding();
      keyring_time.clock.advance(kKeyringWaitLimit);
    } else {
      keychain_->fail_account(std::string(kSessionJwtAccount),
                              platform::keychain_unavailable("Could not connect: Connection refused"));
    }
    ASSERT_FALSE(clear_stored_session());
    EXPECT_TRUE(sign_out_owed());
    EXPECT_TRUE(owed_on_disk());
    const auto loaded = SessionStore::load();
    ASSERT_TRUE(loaded) << "nothing is read while a sign-out is owed";
    EXPECT_EQ(loaded->access_token(), std::nullopt);
    EXPECT_EQ(SessionStore::load_features(), std::nullopt);

    keychain_->release();
    keychain_->fail_account(std::string(kSessionJwtAccount), std::nullopt);
    time_session_writes_with(system_clock());
    ASSERT_TRUE(settle_owed_sign_out());
    EXPECT_EQ(stored(kSessionJwtAccount), std::nullopt);
    EXPECT_EQ(stored(kEnabledFeaturesAccount), std::nullopt);
    EXPECT_FALSE(sign_out_owed());
    EXPECT_FALSE(owed_on_disk());
  }
}

// A start that finds the sign-out an earlier run owed: the stored session is not read, and the next session written
// first clears what the signed-out one left (its feature list too), then the sign-out is no longer owed.
TEST_F(OwedSignOutTest, ASignOutOwedByAnEarlierRunIsDoneBeforeTheNextSessionIsWritten) {
  keep_owed_sign_out_in({});
  ASSERT_TRUE(write_file_atomically(owed_file, "sign-out owed\n", kUserOnlyMode));
  keep_owed_sign_out_in(owed_file);
  ASSERT_TRUE(sign_out_owed());
  store(kSessionJwtAccount, "signed-out-session");
  store(kEnabledFeaturesAccount, "[\"drive\"]");
  EXPECT_EQ(SessionStore::load()->access_token(), std::nullopt);

  queue_session_write(session_clear_generation(), writes("signed-in-again"), {});
  ASSERT_TRUE(wait_for_session_writes());
  EXPECT_EQ(stored(kSessionJwtAccount), "signed-in-again");
  EXPECT_EQ(stored(kEnabledFeaturesAccount), std::nullopt);
  EXPECT_FALSE(sign_out_owed());
  EXPECT_FALSE(owed_on_disk());
}

}  // namespace
}  // namespace voro::client
