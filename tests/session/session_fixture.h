#pragma once
// A session test against the local Voro service: an in-memory keychain, empty token caches, the default flags,
// the service as VORO_API_URL and a private data folder for the device id.

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "client/keychain_fixture.h"
#include "feature_flags/feature_flags.h"
#include "support/fake_voro_service.h"
#include "support/temp_dir.h"
#include "support/test_jwt.h"

namespace voro::client {

class SessionServiceTest : public KeychainTest {
 protected:
  void SetUp() override {
    KeychainTest::SetUp();
    services::set_enabled({});
  }
  void TearDown() override {
    services::set_enabled({});
    KeychainTest::TearDown();
  }

  static std::string account_token(const Clock& clock, std::chrono::seconds from_now) {
    return testing::make_test_jwt(testing::account_claims(clock.wall_now() + from_now));
  }
  static std::string device_token(const Clock& clock, std::chrono::seconds from_now) {
    auto claims = testing::account_claims(clock.wall_now() + from_now);
    claims["sub"] = "device-1234";
    return testing::make_test_jwt(claims);
  }
  static nlohmann::json token_response(const std::string& access, const std::string& refresh,
                                       const std::vector<std::string>& features = {}) {
    return {{"access_token", access}, {"refresh_token", refresh}, {"expires_in_secs", 3600}, {"features", features}};
  }
  std::size_t refresh_requests() const { return service.requests_to("POST", "/auth/token/refresh").size(); }

  testing::TempDir data;
  testing::ScopedEnv data_home{"XDG_DATA_HOME", data.path().string()};
  testing::FakeVoroService service;
  testing::ScopedEnv api{"VORO_API_URL", service.base_url()};
};

}  // namespace voro::client
