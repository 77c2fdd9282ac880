#pragma once
// Signing in with Google in the user's default browser. The Voro service runs the Google side and hands this
// program a one-time completion code through a redirect to a loopback listener:
//
//   begin (challenge, redirect URI) -> browser opens auth_url -> redirect to 127.0.0.1:<port>/callback
//   -> state check -> exchange (completion code, verifier) -> complete_sign_in
//
// Each attempt has its own listener, port, verifier and state, so two attempts never mix; everything of an
// attempt except the adopted session is dropped when it ends, and the listener closes at the latest then.

#include <functional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/result.h"
#include "client/session_tokens.h"
#include "ipc/app_handle.h"
#include "net/runtime.h"
#include "team/onboarding.h"

namespace voro::client {

inline constexpr std::string_view kGoogleBeginPath = "/auth/google/begin";
inline constexpr std::string_view kGoogleExchangePath = "/auth/google/exchange";

// Opens a URL in the user's default browser; the error is the opener's own text.
using BrowserOpener = std::function<Result<void, std::string>(std::string_view url)>;

// Why a URL cannot be opened where there is no desktop session.
inline constexpr std::string_view kNoDesktopForBrowser = "no desktop session to open a browser in";

// The desktop shell's URL opener; without a desktop session every URL is refused with kNoDesktopForBrowser.
BrowserOpener desktop_browser_opener(const ipc::App& app);

// The whole flow, waiting up to five minutes on the runtime's clock for the browser to come back. Answers the new
// session's status or the user-facing text of the first failure.
net::Task<Result<AuthStatus, std::string>> sign_in_via_browser(net::Runtime& runtime, ipc::App& app,
                                                               team::OnboardingHandle& onboarding,
                                                               BrowserOpener open_browser);

}  // namespace voro::client
