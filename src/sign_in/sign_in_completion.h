#pragma once
// Adopting a new session in this process after a browser or e-mail sign-in: across the account boundary, the
// tokens cached in memory, the team's features switched on, the ask gateway given the tokens and onboarding moved
// on. The keychain is not written here: the web interface asks for that (persist_auth_session) once it has seen
// an account sign in.

#include <string>

#include "base/clock.h"
#include "base/result.h"
#include "client/session_tokens.h"
#include "ipc/app_handle.h"
#include "protocol/auth.h"
#include "team/onboarding.h"

namespace voro::client {

// The signed-in status of the new session, or the failure to cross the account boundary, which leaves the previous
// session in place. Once the new session is adopted the answer is its status: onboarding's progress that could not
// be saved is logged.
Result<AuthStatus, std::string> complete_sign_in(ipc::App& app, team::OnboardingHandle& onboarding,
                                                 const protocol::AuthTokenResponse& response,
                                                 const Clock& clock = system_clock());

}  // namespace voro::client
