#include "client/session_writes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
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

// The bus away, the keyring stopped or its collection locked: the clear fails (or is not answered), and the
// sign-out stays owed, on disk from before the clear was asked. Meanwhile the signed-out session is never read
// back, not even once the keyring would give it; once the keychain takes a clear, nothing is owed any more.
TEST_F(OwedSignOutTest, AClearTheKeychainDidNotTakeStaysOwedUntilOneIsDone) {
  enum class Fault { Refused, Unanswered, Locked };
  struct Case {
    const char* name;
    Fault fault;
  };
  for (const Case& fault : {Case{"refused", Fault::Refused}, Case{"unanswered", Fault::Unanswered},
                            Case{"locked", Fault::Locked}}) {
    SCOPED_TRACE(fault.name);
    KeyringTime keyring_time;
    store(kSessionJwtAccount, "signed-out-session");
    store(kEnabledFeaturesAccount, "[\"drive\"]");
    if (fault.fault == Fault::Unanswered) {
      // The keyring holds the write before the sign-out past the limit: the clear is not even asked yet.
      keychain_->hold();
      queue_session_write(session_clear_generation(), writes("before the sign-out"), {});
      keychain_->wait_until_holding();
      keyring_time.clock.advance(kKeyringWaitLimit);
    } else if (fault.fault == Fault::Locked) {
      keychain_->lock();
    } else {
      keychain_->fail_account(std::string(kSessionJwtAccount),
                              platform::keychain_unavailable("Could not connect: Connection refused"));
    }
    const auto cleared = clear_stored_session();
    ASSERT_FALSE(cleared);
    if (fault.fault == Fault::Locked) {
      EXPECT_EQ(cleared.error().text(), "keychain: Couldn't access platform secure storage: the keyring is locked");
      EXPECT_EQ(stored(kSessionJwtAccount), "signed-out-session") << "a locked item is not removed";
    }
    EXPECT_TRUE(sign_out_owed());
    EXPECT_TRUE(owed_on_disk());
    // The user unlocks the keyring: the session signed out of is still not read (the queue may have cleared it by
    // now, on its own next try).
    if (fault.fault == Fault::Locked) keychain_->unlock();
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

// A sign-out against a locked keyring is done the moment the user unlocks it: the keyring's word that it may
// answer again has the queue clear it at once, without waiting for its next try.
TEST_F(OwedSignOutTest, ASignOutTheLockedKeyringRefusedIsDoneOnceItIsUnlocked) {
  keychain_->when_unlocked(keychain_may_answer_again);
  store(kSessionJwtAccount, "signed-out-session");
  store(kRefreshTokenAccount, "refresh-1");
  keychain_->lock();
  ASSERT_FALSE(clear_stored_session());
  ASSERT_TRUE(sign_out_owed());
  keychain_->unlock();
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (sign_out_owed() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(sign_out_owed());
  EXPECT_FALSE(owed_on_disk());
  EXPECT_TRUE(keychain_->items().empty());
  keychain_->when_unlocked({});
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

// The session writes' thread settles an owed sign-out whenever a write ends, and may still be at it while the
// process exits: what it reads must outlive the exit's destructors.
TEST(OwedSignOutLifetime, SettledWhileTheProcessExits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // A folder that is not there: the exit leaves nothing behind to remove.
        keep_owed_sign_out_in(std::filesystem::path("/nonexistent/voro-test") / std::string(kSignOutOwedFileName));
        std::atomic<bool> settling{false};
        std::thread([&settling] {
          for (;;) {
            sign_out_paid();
            settling = true;
          }
        }).detach();
        while (!settling) std::this_thread::yield();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace voro::client
