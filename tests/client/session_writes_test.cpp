#include "client/session_writes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/keychain_fixture.h"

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

}  // namespace
}  // namespace voro::client
