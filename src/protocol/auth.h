#pragma once
// The records of sign-in, session and account traffic with the auth routes of the Voro service, and the error
// body that every route of the service returns with a failing status.
//
//   route                  request body            response body
//   /auth/google/begin     GoogleBeginRequest      GoogleBeginResponse
//   /auth/google/exchange  GoogleExchangeRequest   AuthTokenResponse
//   /auth/token/refresh    RefreshTokenRequest     AuthTokenResponse
//   /auth/email/signin     EmailSignInRequest      AuthTokenResponse
//   /auth/email/signup     EmailSignUpRequest      EmailSignUpResponse
//   /auth/email/continue   EmailSignInRequest      EmailSignUpResponse
//   /auth/email/verify-otp EmailVerifyOtpRequest   AuthTokenResponse
//   /auth/email/resend-otp EmailResendOtpRequest   EmailResendOtpResponse
//   /auth/logout           LogoutRequest           LogoutResponse
//   /v1/account/delete     DeleteAccountRequest    DeleteAccountResponse
// All are POST. `device_id` is this installation's persistent identifier (base/device_id.h).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/json/descriptor.h"

namespace voro::protocol {

struct GoogleBeginRequest {
  std::string code_challenge;  // S256 challenge of the verifier GoogleExchangeRequest sends later
  std::string redirect_uri;    // the loopback callback: http://127.0.0.1:<port>/callback
  std::string device_id;
};
const json::RecordDesc& describe(json::Tag<GoogleBeginRequest>);

struct GoogleBeginResponse {
  std::string auth_url;  // opened in the user's browser
  std::string state;     // must come back unchanged on the callback, and is sent again in the exchange
};
const json::RecordDesc& describe(json::Tag<GoogleBeginResponse>);

struct GoogleExchangeRequest {
  std::string completion_code;  // delivered by the browser to the loopback callback
  std::string state;
  std::string code_verifier;
  std::string redirect_uri;
  std::string device_id;
};
const json::RecordDesc& describe(json::Tag<GoogleExchangeRequest>);

struct RefreshTokenRequest {
  std::string refresh_token;
  std::string device_id;
};
const json::RecordDesc& describe(json::Tag<RefreshTokenRequest>);

// A new session. The access token is a JWT whose claims the session code reads; an empty refresh token is not
// persisted; a non-empty feature list is stored with the session and drives the feature flags.
struct AuthTokenResponse {
  std::string access_token;
  std::string refresh_token;
  std::uint64_t expires_in_secs = 0;
  std::optional<std::string> team_id;  // when none, the team comes from the access token's claim
  std::optional<std::string> agent_id;
  std::optional<std::string> membership_id;
  std::optional<std::string> role;
  std::optional<std::string> sales_role;
  std::vector<std::string> features;
};
const json::RecordDesc& describe(json::Tag<AuthTokenResponse>);

// Also the body of /auth/email/continue; sign-up sends the same fields with the same writer.
struct EmailSignInRequest {
  std::string email;
  std::string password;
  std::string device_id;
};
const json::RecordDesc& describe(json::Tag<EmailSignInRequest>);
using EmailSignUpRequest = EmailSignInRequest;

// The service sent a one-time code to `email`; the flow continues with EmailVerifyOtpRequest.
struct EmailVerificationRequired {
  std::string email;
};
const json::RecordDesc& describe(json::Tag<EmailVerificationRequired>);

// Tagged by "status": "signed_in" carries every field of AuthTokenResponse beside the tag (object form only),
// "email_verification_required" carries `email`.
struct EmailSignUpResponse : std::variant<AuthTokenResponse, EmailVerificationRequired> {
  using variant::variant;
};
const json::UnionDesc& describe(json::Tag<EmailSignUpResponse>);

struct EmailVerifyOtpRequest {
  std::string email;
  std::string otp;
  std::string device_id;
};
const json::RecordDesc& describe(json::Tag<EmailVerifyOtpRequest>);

struct EmailResendOtpRequest {
  std::string email;
};
const json::RecordDesc& describe(json::Tag<EmailResendOtpRequest>);

struct EmailResendOtpResponse {
  bool ok = false;
};
const json::RecordDesc& describe(json::Tag<EmailResendOtpResponse>);

struct LogoutRequest {
  std::string device_id;
  std::optional<std::string> refresh_token;  // left out when the program holds none
  bool all_devices = false;                  // the desktop ends only its own session
};
const json::RecordDesc& describe(json::Tag<LogoutRequest>);

struct LogoutResponse {
  std::uint64_t revoked_sessions = 0;
};
const json::RecordDesc& describe(json::Tag<LogoutResponse>);

// `confirm` is the text the user typed, as typed; the command sends it only when it trims to "DELETE".
struct DeleteAccountRequest {
  std::string confirm;
};
const json::RecordDesc& describe(json::Tag<DeleteAccountRequest>);

struct DeleteAccountResponse {
  bool deleted = false;
  std::uint64_t teams_removed = 0;
};
const json::RecordDesc& describe(json::Tag<DeleteAccountResponse>);

// The error body of any failing response. `error` becomes the message of the client's API failure; callers
// branch on `code` (for example "invalid_otp"); `details` is held as received.
struct ApiErrorResponse {
  std::string error;
  std::optional<std::string> code;
  std::optional<std::string> request_id;
  std::optional<std::string> trace_id;
  std::optional<nlohmann::json> details;
};
const json::RecordDesc& describe(json::Tag<ApiErrorResponse>);

}  // namespace voro::protocol
