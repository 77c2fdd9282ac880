#include "protocol/auth.h"

#include "protocol/json/record.h"

namespace voro::protocol {

const json::RecordDesc& describe(json::Tag<GoogleBeginRequest>) {
  static const json::RecordDesc desc = json::record<GoogleBeginRequest>("GoogleBeginRequest", {
      json::required<&GoogleBeginRequest::code_challenge>("code_challenge"),
      json::required<&GoogleBeginRequest::redirect_uri>("redirect_uri"),
      json::required<&GoogleBeginRequest::device_id>("device_id"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<GoogleBeginResponse>) {
  static const json::RecordDesc desc = json::record<GoogleBeginResponse>("GoogleBeginResponse", {
      json::required<&GoogleBeginResponse::auth_url>("auth_url"),
      json::required<&GoogleBeginResponse::state>("state"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<GoogleExchangeRequest>) {
  static const json::RecordDesc desc = json::record<GoogleExchangeRequest>("GoogleExchangeRequest", {
      json::required<&GoogleExchangeRequest::completion_code>("completion_code").secret(),
      json::required<&GoogleExchangeRequest::state>("state"),
      json::required<&GoogleExchangeRequest::code_verifier>("code_verifier").secret(),
      json::required<&GoogleExchangeRequest::redirect_uri>("redirect_uri"),
      json::required<&GoogleExchangeRequest::device_id>("device_id"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<RefreshTokenRequest>) {
  static const json::RecordDesc desc = json::record<RefreshTokenRequest>("RefreshTokenRequest", {
      json::required<&RefreshTokenRequest::refresh_token>("refresh_token").secret(),
      json::required<&RefreshTokenRequest::device_id>("device_id"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<AuthTokenResponse>) {
  static const json::RecordDesc desc = json::record<AuthTokenResponse>("AuthTokenResponse", {
      json::required<&AuthTokenResponse::access_token>("access_token").secret(),
      json::required<&AuthTokenResponse::refresh_token>("refresh_token").secret(),
      json::required<&AuthTokenResponse::expires_in_secs>("expires_in_secs"),
      json::optional<&AuthTokenResponse::team_id>("team_id"),
      json::optional<&AuthTokenResponse::agent_id>("agent_id"),
      json::optional<&AuthTokenResponse::membership_id>("membership_id"),
      json::optional<&AuthTokenResponse::role>("role"),
      json::optional<&AuthTokenResponse::sales_role>("sales_role"),
      json::defaulted<&AuthTokenResponse::features>("features"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<EmailSignInRequest>) {
  static const json::RecordDesc desc = json::record<EmailSignInRequest>("EmailSignInRequest", {
      json::required<&EmailSignInRequest::email>("email"),
      json::required<&EmailSignInRequest::password>("password").secret(),
      json::required<&EmailSignInRequest::device_id>("device_id"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<EmailVerificationRequired>) {
  static const json::RecordDesc desc = json::record<EmailVerificationRequired>("EmailVerificationRequired", {
      json::required<&EmailVerificationRequired::email>("email"),
  });
  return desc;
}

const json::UnionDesc& describe(json::Tag<EmailSignUpResponse>) {
  static const json::UnionDesc desc = json::tagged_union<EmailSignUpResponse>(
      "EmailSignUpResponse", "status",
      {{"signed_in", json::VariantForm::ObjectOnly}, {"email_verification_required"}});
  return desc;
}

const json::RecordDesc& describe(json::Tag<EmailVerifyOtpRequest>) {
  static const json::RecordDesc desc = json::record<EmailVerifyOtpRequest>("EmailVerifyOtpRequest", {
      json::required<&EmailVerifyOtpRequest::email>("email"),
      json::required<&EmailVerifyOtpRequest::otp>("otp").secret(),
      json::required<&EmailVerifyOtpRequest::device_id>("device_id"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<EmailResendOtpRequest>) {
  static const json::RecordDesc desc = json::record<EmailResendOtpRequest>("EmailResendOtpRequest", {
      json::required<&EmailResendOtpRequest::email>("email"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<EmailResendOtpResponse>) {
  static const json::RecordDesc desc = json::record<EmailResendOtpResponse>("EmailResendOtpResponse", {
      json::required<&EmailResendOtpResponse::ok>("ok"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<LogoutRequest>) {
  static const json::RecordDesc desc = json::record<LogoutRequest>("LogoutRequest", {
      json::required<&LogoutRequest::device_id>("device_id"),
      json::optional<&LogoutRequest::refresh_token>("refresh_token").secret(),
      json::required<&LogoutRequest::all_devices>("all_devices"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<LogoutResponse>) {
  static const json::RecordDesc desc = json::record<LogoutResponse>("LogoutResponse", {
      json::required<&LogoutResponse::revoked_sessions>("revoked_sessions"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<DeleteAccountRequest>) {
  static const json::RecordDesc desc = json::record<DeleteAccountRequest>("DeleteAccountRequest", {
      json::required<&DeleteAccountRequest::confirm>("confirm"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<DeleteAccountResponse>) {
  static const json::RecordDesc desc = json::record<DeleteAccountResponse>("DeleteAccountResponse", {
      json::required<&DeleteAccountResponse::deleted>("deleted"),
      json::required<&DeleteAccountResponse::teams_removed>("teams_removed"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<ApiErrorResponse>) {
  static const json::RecordDesc desc = json::record<ApiErrorResponse>("ApiErrorResponse", {
      json::required<&ApiErrorResponse::error>("error"),
      json::optional<&ApiErrorResponse::code>("code"),
      json::optional<&ApiErrorResponse::request_id>("request_id"),
      json::optional<&ApiErrorResponse::trace_id>("trace_id"),
      json::optional<&ApiErrorResponse::details>("details"),
  });
  return desc;
}

}  // namespace voro::protocol
