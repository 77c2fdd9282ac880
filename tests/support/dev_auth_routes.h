#pragma once
// Sign-in for the local Voro service run on its own, so the program can be signed in without an account:
//   e-mail sign-in      any address and password: an account session (test user on the test team)
//   sign-up, continue   "email_verification_required" for the address sent; the code is the account's `otp`
//   verify-otp          that code: an account session; anything else: 400 "invalid_otp"
//   resend-otp          {"ok": true}
//   google begin        an auth_url that is the loopback callback itself, already carrying oauth=1, the state
//                       and a completion code, so any browser (or a plain GET) finishes the sign-in at once
//   google exchange     an account session
//   logout, delete      success
//   token refresh       a refresh token this service issued: a new session; any other: 401
// Sessions last an hour; refresh tokens are opaque texts.

#include <string>
#include <string_view>
#include <vector>

#include "support/fake_voro_service.h"

namespace voro::testing {

inline constexpr std::string_view kDevOtp = "123456";

// What the signed-in account's sessions carry beyond the test user and team.
struct DevAccount {
  std::string role = "member";        // the token's `role` claim
  std::vector<std::string> features;  // the token answer's `features`
  std::string otp{kDevOtp};            // the one-time code e-mail verification accepts
};

void install_dev_auth_routes(FakeVoroService& service, DevAccount account = {});

}  // namespace voro::testing
