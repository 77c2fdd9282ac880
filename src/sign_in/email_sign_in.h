#pragma once
// Signing in with an e-mail address and a password instead of the browser: sign in, sign up, "continue" (the
// service decides which of the two), confirm the address with the one-time code the service e-mails, and ask
// for a new code. Each is one unauthenticated request to the service's auth routes; a token answer is adopted
// through complete_sign_in. Arguments go to the service exactly as received: the service's answer decides.

#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"
#include "client/session_tokens.h"
#include "ipc/app_handle.h"
#include "net/runtime.h"
#include "protocol/auth.h"
#include "protocol/json/descriptor.h"
#include "team/onboarding.h"

namespace voro::client {

inline constexpr std::string_view kEmailSignInPath = "/auth/email/signin";
inline constexpr std::string_view kEmailSignUpPath = "/auth/email/signup";
inline constexpr std::string_view kEmailContinuePath = "/auth/email/continue";
inline constexpr std::string_view kEmailVerifyOtpPath = "/auth/email/verify-otp";
inline constexpr std::string_view kEmailResendOtpPath = "/auth/email/resend-otp";

// The answer of sign-up and continue, tagged by "status": "signed_in" with the AuthStatus keys beside the tag, or
// "email_verification_required" with the address the service sent its code to.
struct EmailAuthUiResult : std::variant<AuthStatus, protocol::EmailVerificationRequired> {
  using variant::variant;
};
const protocol::json::UnionDesc& describe(protocol::json::Tag<EmailAuthUiResult>);

net::Task<Result<AuthStatus, std::string>> sign_in_with_email(net::Runtime& runtime, ipc::App& app,
                                                              team::OnboardingHandle& onboarding, std::string email,
                                                              std::string password);
net::Task<Result<EmailAuthUiResult, std::string>> sign_up_with_email(net::Runtime& runtime, ipc::App& app,
                                                                     team::OnboardingHandle& onboarding,
                                                                     std::string email, std::string password);
net::Task<Result<EmailAuthUiResult, std::string>> continue_with_email(net::Runtime& runtime, ipc::App& app,
                                                                      team::OnboardingHandle& onboarding,
                                                                      std::string email, std::string password);
net::Task<Result<AuthStatus, std::string>> verify_email_otp(net::Runtime& runtime, ipc::App& app,
                                                            team::OnboardingHandle& onboarding, std::string email,
                                                            std::string otp);
// Whatever "ok" says, a decoded answer is a success.
net::Task<Result<void, std::string>> resend_email_otp(net::Runtime& runtime, std::string email);

}  // namespace voro::client
