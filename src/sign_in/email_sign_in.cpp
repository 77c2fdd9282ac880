#include "sign_in/email_sign_in.h"

#include "base/device_id.h"
#include "client/voro_client.h"
#include "protocol/json/record.h"
#include "session/sign_in_errors.h"
#include "sign_in/sign_in_completion.h"

namespace voro::client {
namespace {

namespace json = protocol::json;

// One unauthenticated POST with a client of its own; a failure becomes the sign-in page's sentence.
template <class Answer, class Body>
net::Task<Result<Answer, std::string>> post(net::Runtime& runtime, std::string_view route, Body body) {
  VoroClient client = VoroClient::new_ephemeral(runtime);
  std::string path(route);
  auto answer = co_await client.post_json<Answer>(std::move(path), std::move(body), Auth::None);
  if (!answer) co_return err(map_client_auth_error(answer.error(), client.base_url()));
  co_return std::move(*answer);
}

net::Task<Result<EmailAuthUiResult, std::string>> sign_up_or_continue(net::Runtime& runtime, ipc::App& app,
                                                                      team::OnboardingHandle& onboarding,
                                                                      std::string_view route,
                                                                      protocol::EmailSignInRequest request) {
  auto answer = co_await post<protocol::EmailSignUpResponse>(runtime, route, std::move(request));
  if (!answer) co_return err(std::move(answer.error()));
  if (const auto* pending = std::get_if<protocol::EmailVerificationRequired>(&*answer)) {
    co_return EmailAuthUiResult(*pending);
  }
  auto status = complete_sign_in(app, onboarding, std::get<protocol::AuthTokenResponse>(*answer), runtime.clock());
  if (!status) co_return err(std::move(status.error()));
  co_return EmailAuthUiResult(std::move(*status));
}

}  // namespace

const json::UnionDesc& describe(json::Tag<EmailAuthUiResult>) {
  static const json::UnionDesc desc = json::tagged_union<EmailAuthUiResult>(
      "EmailAuthUiResult", "status",
      {{"signed_in", json::VariantForm::ObjectOnly}, {"email_verification_required"}});
  return desc;
}

net::Task<Result<AuthStatus, std::string>> sign_in_with_email(net::Runtime& runtime, ipc::App& app,
                                                              team::OnboardingHandle& onboarding, std::string email,
                                                              std::string password) {
  protocol::EmailSignInRequest request{std::move(email), std::move(password), device_id()};
  auto tokens = co_await post<protocol::AuthTokenResponse>(runtime, kEmailSignInPath, std::move(request));
  if (!tokens) co_return err(std::move(tokens.error()));
  co_return complete_sign_in(app, onboarding, *tokens, runtime.clock());
}

net::Task<Result<EmailAuthUiResult, std::string>> sign_up_with_email(net::Runtime& runtime, ipc::App& app,
                                                                     team::OnboardingHandle& onboarding,
                                                                     std::string email, std::string password) {
  protocol::EmailSignInRequest request{std::move(email), std::move(password), device_id()};
  co_return co_await sign_up_or_continue(runtime, app, onboarding, kEmailSignUpPath, std::move(request));
}

net::Task<Result<EmailAuthUiResult, std::string>> continue_with_email(net::Runtime& runtime, ipc::App& app,
                                                                      team::OnboardingHandle& onboarding,
                                                                      std::string email, std::string password) {
  protocol::EmailSignInRequest request{std::move(email), std::move(password), device_id()};
  co_return co_await sign_up_or_continue(runtime, app, onboarding, kEmailContinuePath, std::move(request));
}

net::Task<Result<AuthStatus, std::string>> verify_email_otp(net::Runtime& runtime, ipc::App& app,
                                                            team::OnboardingHandle& onboarding, std::string email,
                                                            std::string otp) {
  protocol::EmailVerifyOtpRequest request{std::move(email), std::move(otp), device_id()};
  auto tokens = co_await post<protocol::AuthTokenResponse>(runtime, kEmailVerifyOtpPath, std::move(request));
  if (!tokens) co_return err(std::move(tokens.error()));
  co_return complete_sign_in(app, onboarding, *tokens, runtime.clock());
}

net::Task<Result<void, std::string>> resend_email_otp(net::Runtime& runtime, std::string email) {
  protocol::EmailResendOtpRequest request{std::move(email)};
  auto answer = co_await post<protocol::EmailResendOtpResponse>(runtime, kEmailResendOtpPath, std::move(request));
  if (!answer) co_return err(std::move(answer.error()));
  co_return Result<void, std::string>{};
}

}  // namespace voro::client
