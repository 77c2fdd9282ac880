#pragma once
// Installs an in-memory keychain as the session's store for the length of a test and empties the in-memory token
// caches around it, so tests of one process never see each other's session.

#include <gtest/gtest.h>

#include <memory>

#include "client/session_store.h"
#include "client/session_tokens.h"
#include "client/session_writes.h"
#include "platform/fake/fake_keychain.h"

namespace voro::client {

class KeychainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_keychain(keychain_);
    forget_session_token();
  }
  void TearDown() override {
    wait_for_session_writes();  // nothing of this test may land in the next one's store
    forget_session_token();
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
