#pragma once
// Installs an in-memory keychain as the session's store for the length of a test and empties the in-memory token
// caches around it, so tests of one process never see each other's session.

#include <gtest/gtest.h>

#include <memory>

#include "base/clock.h"
#include "client/session_sign_out_owed.h"
#include "client/session_store.h"
#include "client/session_tokens.h"
#include "client/session_writes.h"
#include "platform/fake/fake_keychain.h"

namespace voro::client {

// The session queue's limit counted on a clock the test moves, for as long as this lives.
struct KeyringTime {
  KeyringTime() { time_session_writes_with(clock); }
  ~KeyringTime() { time_session_writes_with(system_clock()); }
  KeyringTime(const KeyringTime&) = delete;
  KeyringTime& operator=(const KeyringTime&) = delete;
  ManualClock clock;
};

class KeychainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_keychain(keychain_);
    forget_session_token();
  }
  void TearDown() override {
    keychain_->release();       // a test that held the keychain and failed before it let go
    wait_for_session_writes();  // nothing of this test may land in the next one's store
    forget_session_token();
    sign_out_paid();  // a clear this test's keychain refused owes nothing to the next test's
    install_keychain(nullptr);
  }

  // The item of the current service.
  std::optional<std::string> stored(std::string_view account) const {
    return keychain_->get(std::string(keychain_service()), std::string(account));
  }
  void store(std::string_view account, std::string value) {
    keychain_->put(std::string(keychain_service()), std::string(account), std::move(value));
  }

  std::shared_ptr<platform::fake::FakeKeychain> keychain_ = std::make_shared<platform::fake::FakeKeychain>();
};

}  // namespace voro::client
