#pragma once
// Every path that renews the session: the one refresh request (rotate_now), the single-flight rule that lets any
// number of callers share one renewal (rotate_session, force_rotate), the start-up and on-demand checks
// (restore_session, ensure_fresh_session) and the authenticated client handed to feature commands.
//
//   auto client = co_await client::voro_client_with_session(runtime);   // fresh session first, then the client
//   if (!client) co_return err(client.error());                         // "session expired — sign in again", ...
//   auto teams = co_await client->list_teams();
//
// Renewals are serialised by one process-wide lock that a renewal worker on the runtime holds across the refresh
// request: callers queued behind it find the renewed token and return without a second request. A caller whose
// cancel token fires stops waiting; the renewal it started or waits for still completes, is remembered and
// persisted. The refresh request itself is abandoned after kRefreshTimeLimit, so a service that never answers
// cannot hold up later renewals. Errors are the texts the web interface shows. Tasks that wait here must end
// before their runtime does.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "client/voro_client.h"
#include "net/cancel.h"
#include "net/runtime.h"
#include "protocol/auth.h"

namespace voro::client {

inline constexpr std::string_view kSessionExpiredText = "session expired — sign in again";
inline constexpr std::string_view kRefreshPath = "/auth/token/refresh";
// The longest one refresh request may take, connection included.
inline constexpr std::chrono::seconds kRefreshTimeLimit{30};

// One refresh request with `refresh_token`, no locking; on success the new session is adopted. Errors:
// "refresh session: {}" with the client error's text, or with "not authenticated" when the session was cleared
// while the request was in flight.
net::Task<Result<protocol::AuthTokenResponse, std::string>> rotate_now(net::Runtime& runtime,
                                                                        std::string refresh_token);

// Makes a rotated session current: the memory caches, the feature flags, then the keychain's write queued (a
// failed write is logged and the session lives on in memory); rotate_now waits for that write. `generation` is the
// session's clear generation read before the renewal started; when a sign-out cleared the session since, nothing is
// adopted and the answer is false.
bool adopt_rotated_session(const protocol::AuthTokenResponse& response, std::uint64_t generation);

// Renews unless the cached access token is good for `window_seconds`. True: a token good for the window is
// cached now; false: there is no refresh token to renew with.
net::Task<Result<bool, std::string>> rotate_session(net::Runtime& runtime, std::int64_t window_seconds,
                                                     net::CancelToken cancel = {});
// Renews unconditionally (two calls in a row send two requests); "session expired — sign in again" without a
// refresh token.
net::Task<Result<protocol::AuthTokenResponse, std::string>> force_rotate(net::Runtime& runtime,
                                                                          net::CancelToken cancel = {});

// A fresh stored or cached token, else a renewal within 60 s of expiry.
net::Task<Result<bool, std::string>> restore_session(net::Runtime& runtime, net::CancelToken cancel = {});
// Succeeds with a fresh token, or after a restore when an account session is still stored.
net::Task<Result<void, std::string>> ensure_fresh_session(net::Runtime& runtime, net::CancelToken cancel = {});
// ensure_fresh_session, then a client with the session in memory (the account signed in or renewed last; the
// keychain is not read again). Nothing here reads or waits for the keychain on the runtime's own threads.
net::Task<Result<VoroClient, std::string>> voro_client_with_session(net::Runtime& runtime,
                                                                    net::CancelToken cancel = {});

}  // namespace voro::client
