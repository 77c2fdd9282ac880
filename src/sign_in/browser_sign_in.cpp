#include "sign_in/browser_sign_in.h"

#include <fmt/format.h>

#include "base/device_id.h"
#include "client/voro_client.h"
#include "net/one_shot_listener.h"
#include "session/sign_in_errors.h"
#include "sign_in/oauth_callback.h"
#include "sign_in/pkce.h"
#include "sign_in/sign_in_completion.h"

namespace voro::client {
namespace {

constexpr std::string_view kStateMismatch = "Sign-in interrupted — state mismatch, please try again";

// The service unreachable, the service's own refusal, or `otherwise`.
std::string flow_error(const ClientError& error, std::string_view base_url, std::string_view otherwise) {
  if (error.is_connect()) return server_offline_text(base_url);
  if (const auto* api = error.as<ApiFailure>()) return api->body.error;
  return std::string(otherwise);
}

}  // namespace

BrowserOpener desktop_browser_opener(const ipc::App& app) {
  return [desktop = app.desktop.get()](std::string_view url) -> Result<void, std::string> {
    if (!desktop) return err(std::string(kNoDesktopForBrowser));
    return desktop->open_url(url);
  };
}

net::Task<Result<AuthStatus, std::string>> sign_in_via_browser(net::Runtime& runtime, ipc::App& app,
                                                               team::OnboardingHandle& onboarding,
                                                               BrowserOpener open_browser) {
  const std::string device = device_id();
  const std::string verifier = generate_pkce_verifier();

  auto listener = net::OneShotListener::bind(co_await boost::asio::this_coro::executor, 0);
  if (!listener) co_return err(fmt::format("bind: {}", listener.error()));
  const auto port = (*listener)->port();
  if (!port) co_return err(fmt::format("local_addr: {}", port.error()));
  const std::string redirect_uri = fmt::format("http://127.0.0.1:{}{}", *port, kCallbackPath);

  VoroClient client = VoroClient::new_ephemeral(runtime);
  protocol::GoogleBeginRequest begin_request{pkce_challenge(verifier), redirect_uri, device};
  std::string begin_path(kGoogleBeginPath);
  auto begin = co_await client.post_json<protocol::GoogleBeginResponse>(std::move(begin_path),
                                                                        std::move(begin_request), Auth::None);
  if (!begin) co_return err(flow_error(begin.error(), client.base_url(), "Could not start sign-in"));

  if (auto opened = open_browser(begin->auth_url); !opened) {
    co_return err(fmt::format("open browser: {}", opened.error()));
  }
  auto callback = co_await wait_for_oauth_callback(runtime, **listener);
  if (!callback) co_return err(std::move(callback.error()));
  if (callback->state != begin->state) co_return err(std::string(kStateMismatch));

  protocol::GoogleExchangeRequest exchange_request{callback->completion_code, callback->state, verifier, redirect_uri,
                                                   device};
  std::string exchange_path(kGoogleExchangePath);
  auto tokens = co_await client.post_json<protocol::AuthTokenResponse>(std::move(exchange_path),
                                                                       std::move(exchange_request), Auth::None);
  if (!tokens) co_return err(flow_error(tokens.error(), client.base_url(), "Sign-in failed — please try again"));
  co_return complete_sign_in(app, onboarding, *tokens, runtime.clock());
}

}  // namespace voro::client
