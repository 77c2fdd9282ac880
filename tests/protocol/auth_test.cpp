#include "protocol/auth.h"

#include <gtest/gtest.h>

#include <string>

#include "protocol/json/record.h"
#include "protocol/minimal_output.h"

namespace voro::protocol {
namespace {

using testing::expect_minimal_outputs;
using testing::minimal_output;

TEST(AuthRecords, MinimalObjectsWriteExactly) {
  expect_minimal_outputs({
      minimal_output<GoogleBeginRequest>(R"({"code_challenge":"","redirect_uri":"","device_id":""})"),
      minimal_output<GoogleBeginResponse>(R"({"auth_url":"","state":""})"),
      minimal_output<GoogleExchangeRequest>(
          R"({"completion_code":"","state":"","code_verifier":"","redirect_uri":"","device_id":""})"),
      minimal_output<RefreshTokenRequest>(R"({"refresh_token":"","device_id":""})"),
      minimal_output<AuthTokenResponse>(R"({"access_token":"","refresh_token":"","expires_in_secs":0,"features":[]})"),
      minimal_output<EmailSignInRequest>(R"({"email":"","password":"","device_id":""})"),
      minimal_output<EmailVerificationRequired>(R"({"email":""})"),
      minimal_output<EmailSignUpResponse>(
          R"({"status":"signed_in","access_token":"","refresh_token":"","expires_in_secs":0,"features":[]})"),
      minimal_output<EmailVerifyOtpRequest>(R"({"email":"","otp":"","device_id":""})"),
      minimal_output<EmailResendOtpRequest>(R"({"email":""})"),
      minimal_output<EmailResendOtpResponse>(R"({"ok":false})"),
      minimal_output<LogoutRequest>(R"({"device_id":"","all_devices":false})"),
      minimal_output<LogoutResponse>(R"({"revoked_sessions":0})"),
      minimal_output<DeleteAccountRequest>(R"({"confirm":""})"),
      minimal_output<DeleteAccountResponse>(R"({"deleted":false,"teams_removed":0})"),
      minimal_output<ApiErrorResponse>(R"({"error":""})"),
  });
}

std::string token_outcome(std::string_view body) {
  const auto read = json::parse<AuthTokenResponse>(body);
  return read ? json::to_text(*read) : read.error().reason;
}

TEST(AuthRecords, TokenResponse) {
  struct Row {
    std::string_view body;
    std::string_view expected;
  };
  const Row rows[] = {
      {R"({"access_token":"a","refresh_token":"r","expires_in_secs":0})",
       R"({"access_token":"a","refresh_token":"r","expires_in_secs":0,"features":[]})"},
      {R"({"access_token":"a","refresh_token":"r","expires_in_secs":3600,"team_id":"t","agent_id":"g",)"
       R"("membership_id":"m","role":"admin","sales_role":"ae","features":["x"],"unlisted":{"k":1}})",
       R"({"access_token":"a","refresh_token":"r","expires_in_secs":3600,"team_id":"t","agent_id":"g",)"
       R"("membership_id":"m","role":"admin","sales_role":"ae","features":["x"]})"},
      {R"({"access_token":"a","refresh_token":"r","expires_in_secs":1,"team_id":null,"role":null})",
       R"({"access_token":"a","refresh_token":"r","expires_in_secs":1,"features":[]})"},
      {R"({"access_token":"a","refresh_token":"r"})", "missing field `expires_in_secs`"},
      {R"({"access_token":"a","refresh_token":"r","expires_in_secs":3600.0})",
       "invalid type: floating point `3600.0`, expected u64"},
      {R"({"access_token":"a","refresh_token":"r","expires_in_secs":"3600"})",
       R"(invalid type: string "3600", expected u64)"},
      {R"({"access_token":"a","refresh_token":"r","expires_in_secs":1,"features":null})",
       "invalid type: null, expected a sequence"},
  };
  for (const Row& row : rows) EXPECT_EQ(token_outcome(row.body), row.expected) << row.body;
}

std::string sign_up_outcome(std::string_view body) {
  const auto read = json::parse<EmailSignUpResponse>(body);
  return read ? json::to_text(*read) : read.error().reason;
}

TEST(AuthRecords, SignUpResponseVariants) {
  struct Row {
    std::string_view body;
    std::string_view expected;
  };
  const Row rows[] = {
      {R"({"access_token":"a","refresh_token":"r","expires_in_secs":5,"features":["f"],"status":"signed_in"})",
       R"({"status":"signed_in","access_token":"a","refresh_token":"r","expires_in_secs":5,"features":["f"]})"},
      {R"({"status":"email_verification_required","email":"ann@example.com","extra":1})",
       R"({"status":"email_verification_required","email":"ann@example.com"})"},
      {R"({"status":"signed_in","access_token":"a","expires_in_secs":5})", "missing field `refresh_token`"},
      {R"({"status":"signed_in","access_token":"a","access_token":"b","refresh_token":"r","expires_in_secs":5})",
       "duplicate field `access_token`"},
      {R"({"status":"email_verification_required"})", "missing field `email`"},
      {R"({"status":"SIGNED_IN"})", "unknown variant `SIGNED_IN`, expected `signed_in` or `email_verification_required`"},
      {R"({"email":"ann@example.com"})", "missing field `status`"},
      // The array form: the tag, then the field values; only the verification variant has one.
      {R"(["email_verification_required","ann@example.com"])",
       R"({"status":"email_verification_required","email":"ann@example.com"})"},
      {R"(["signed_in","a","r",5])", "invalid type: sequence, expected struct variant EmailSignUpResponse::SignedIn"},
      {R"([])", "missing field `status`"},
  };
  for (const Row& row : rows) EXPECT_EQ(sign_up_outcome(row.body), row.expected) << row.body;

  const auto signed_in = json::parse<EmailSignUpResponse>(rows[0].body);
  ASSERT_TRUE(signed_in.ok());
  const auto* tokens = std::get_if<AuthTokenResponse>(&*signed_in);
  ASSERT_NE(tokens, nullptr);
  EXPECT_EQ(tokens->access_token, "a");
  EXPECT_EQ(tokens->features, std::vector<std::string>{"f"});
}

TEST(AuthRecords, LogoutRequestLeavesOutAMissingRefreshToken) {
  EXPECT_EQ(json::to_text(LogoutRequest{"dev", std::nullopt, false}), R"({"device_id":"dev","all_devices":false})");
  EXPECT_EQ(json::to_text(LogoutRequest{"dev", "ref", false}),
            R"({"device_id":"dev","refresh_token":"ref","all_devices":false})");
}

TEST(AuthRecords, ApiErrorBody) {
  const auto only_error = json::parse<ApiErrorResponse>(R"({"error":"Boom"})");
  ASSERT_TRUE(only_error.ok());
  EXPECT_EQ(only_error->error, "Boom");
  EXPECT_FALSE(only_error->code || only_error->request_id || only_error->trace_id || only_error->details);

  const auto null_details = json::parse<ApiErrorResponse>(R"({"error":"x","code":"invalid_otp","details":null})");
  ASSERT_TRUE(null_details.ok());
  EXPECT_EQ(null_details->code, "invalid_otp");
  EXPECT_FALSE(null_details->details.has_value());

  for (const std::string_view details : {R"({"field":"otp","tries":[1,2]})", "[1,\"a\"]", "\"text\"", "42", "1.5"}) {
    const auto read = json::parse<ApiErrorResponse>(R"({"error":"x","details":)" + std::string(details) + "}");
    ASSERT_TRUE(read.ok()) << details;
    ASSERT_TRUE(read->details.has_value());
    EXPECT_EQ(json::to_text(*read->details), details);
  }

  const auto no_error = json::parse<ApiErrorResponse>(R"({"code":"x"})");
  ASSERT_FALSE(no_error.ok());
  EXPECT_EQ(no_error.error().kind, json::ReadErrorKind::MissingField);
}

TEST(AuthRecords, SecretsNeverAppearInDebugDumps) {
  AuthTokenResponse tokens;
  tokens.access_token = "access-secret";
  tokens.refresh_token = "refresh-secret";
  const std::string dumps[] = {
      json::debug_text(tokens),
      json::debug_text(EmailSignUpResponse{tokens}),
      json::debug_text(GoogleExchangeRequest{"code-secret", "state", "verifier-secret", "uri", "dev"}),
      json::debug_text(RefreshTokenRequest{"refresh-secret", "dev"}),
      json::debug_text(EmailSignInRequest{"ann@example.com", "password-secret", "dev"}),
      json::debug_text(EmailVerifyOtpRequest{"ann@example.com", "otp-secret", "dev"}),
      json::debug_text(LogoutRequest{"dev", "refresh-secret", false}),
  };
  for (const std::string& dump : dumps) {
    EXPECT_EQ(dump.find("secret"), std::string::npos) << dump;
    EXPECT_NE(dump.find("<redacted>"), std::string::npos) << dump;
  }
}

}  // namespace
}  // namespace voro::protocol
