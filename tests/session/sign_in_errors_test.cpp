#include "session/sign_in_errors.h"

#include <string>

#include <gtest/gtest.h>

namespace voro::client {
namespace {

ClientError api(std::uint16_t status, std::string message, std::optional<std::string> code = std::nullopt) {
  protocol::ApiErrorResponse body;
  body.error = std::move(message);
  body.code = std::move(code);
  return ClientError(ApiFailure{status, std::move(body)});
}

TEST(SignInErrors, EachFailureGetsItsSentence) {
  const std::string base = "http://127.0.0.1:9";
  struct Case {
    ClientError error;
    std::string expected;
  };
  const Case cases[] = {
      {ClientError(HttpFailure{"error sending request", true, false}),
       "Voro server offline — cannot reach http://127.0.0.1:9. Start the local Voro service, or set "
       "VORO_API_URL=http://127.0.0.1:8787 for local dev."},
      {api(404, api_error_message(404, "/auth/email/signin", "").error),
       "Voro server missing auth routes — restart the Voro service "
       "(build/tests/support/voro-dev-service --port 8787 for local dev)"},
      {api(404, "no such user"), "no such user"},
      {api(400, "wrong code", "invalid_otp"), "invalid_otp: wrong code"},
      {api(403, "verify first", "email_not_verified"), "email_not_verified: verify first"},
      {api(429, "slow down", "otp_too_many_attempts"), "otp_too_many_attempts: slow down"},
      {api(401, "bad password"), "bad password"},
      {api(401, "bad password", "other_code"), "bad password"},
      {ClientError(HttpFailure{"error decoding response body", false, false}), "Sign-in failed — please try again"},
      {ClientError(NotAuthenticated{}), "Sign-in failed — please try again"},
      {ClientError(SessionError{SessionError::Kind::Keychain, "locked"}), "Sign-in failed — please try again"},
  };
  for (const Case& c : cases) EXPECT_EQ(map_client_auth_error(c.error, base), c.expected) << c.error.text();
}

TEST(SignInErrors, TheOfflineTextHidesSecretsInTheAddress) {
  const ClientError offline(HttpFailure{"error sending request", true, false});
  EXPECT_EQ(map_client_auth_error(offline, "https://voro.example/api?api_key=k1&region=eu#token=t"),
            "Voro server offline — cannot reach https://voro.example/api?api_key=[redacted]&region=eu#[redacted]. "
            "Start the local Voro service, or set VORO_API_URL=http://127.0.0.1:8787 for local dev.");
  EXPECT_EQ(map_client_auth_error(offline, "https://ann:pw@voro.example/api?access_key=k1"),
            "Voro server offline — cannot reach https://[redacted]@voro.example/api?access_key=[redacted]. "
            "Start the local Voro service, or set VORO_API_URL=http://127.0.0.1:8787 for local dev.");
}

}  // namespace
}  // namespace voro::client
