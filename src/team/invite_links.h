#pragma once
// Joining a team by invitation: from an invite link opened on this computer (voro://invite/accept?token=…), from
// a link or token the user pastes, or from an invitation listed for the user. Every way ends in one
// InviteAcceptOutcome that the pages show. When a join needs a signed-in account, or another one, the link's
// token is held in memory until the user retries after signing in.
//
// A link can be opened by any page or program on the computer, so a link alone never joins: it is held and the
// user is asked to confirm ("confirm_join"); the join happens when the user confirms with
// team_retry_pending_invite. A pasted token and a listed invitation are the user's own acts and join at once.
//
// The token is a credential: it is never logged.

#include <optional>
#include <string>
#include <string_view>

#include "client/client_error.h"
#include "ipc/app_handle.h"
#include "net/runtime.h"
#include "protocol/json/descriptor.h"
#include "protocol/team_invite.h"
#include "team/team_requests.h"

namespace voro::team {

inline constexpr std::string_view kInviteAcceptEvent = "team:invite-accept";

struct InviteAcceptOutcome {
  bool ok = false;  // only when `state` is "accepted"
  std::string state;
  std::string title;
  std::string detail;
  std::optional<protocol::TeamInviteResponse> invite;  // the invitation joined, with "accepted" only
};
const protocol::json::RecordDesc& describe(protocol::json::Tag<InviteAcceptOutcome>);

// The held token. An empty text is held as such, which is not the same as nothing held.
void store_pending_invite(std::string token);
std::optional<std::string> peek_pending_invite();
std::optional<std::string> take_pending_invite();

// The value of the first non-empty `token` pair of an invite link's query (up to a second "?"), byte for byte.
std::optional<std::string> invite_token_from_url(std::string_view url);

// A refused join as an outcome; holds the token when signing in (again) could let it through.
InviteAcceptOutcome invite_outcome_from_error(const std::string& token, const client::ClientError& error);

// Joins with the token now.
net::Task<InviteAcceptOutcome> accept_invite_with_outcome(net::Runtime& runtime, std::string token);

// The commands.
net::Task<InviteAcceptOutcome> accept_invite(net::Runtime& runtime, std::string link_or_token);
net::Task<InviteAcceptOutcome> retry_pending_invite(net::Runtime& runtime);
// Joins a listed invitation, then renews the session so the new token names the new team, hands the tokens to
// the ask gateway, applies the surface gate and announces "auth:signed-in". The held token is left as it is
// when the join is refused.
TeamAnswer<InviteAcceptOutcome> accept_pending_invite(net::Runtime& runtime, ipc::App& app, std::string invite_id);

// An opened link: holds its token and asks the user to confirm, or to sign in first.
net::Task<InviteAcceptOutcome> confirm_invite_link(net::Runtime& runtime, std::string token);

// Lets opened invite links reach the running program: each starts a task that answers with
// team:invite-accept after bringing the primary window forward. `runtime` must outlive `app`'s use of it.
void install_invite_links(ipc::App& app, net::Runtime& runtime);

}  // namespace voro::team
