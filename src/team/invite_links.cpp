#include "team/invite_links.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "base/text.h"
#include "client/url_encode.h"
#include "protocol/json/record.h"
#include "session/session_commands.h"
#include "session/session_hooks.h"
#include "session/session_renewal.h"

namespace voro::team {
namespace {

namespace json = protocol::json;

constexpr std::string_view kInviteLinksLogTarget = "voro_desktop_lib::team";
constexpr std::string_view kInviteLinkPrefix = "voro://invite/accept";

std::mutex pending_mutex;
std::optional<std::string> pending_token;

InviteAcceptOutcome outcome(std::string_view state, std::string_view title, std::string detail) {
  return {false, std::string(state), std::string(title), std::move(detail), std::nullopt};
}

InviteAcceptOutcome accepted(protocol::TeamInviteResponse invite) {
  (void)take_pending_invite();
  return {true, "accepted", "You're in", "Your teammate's customer memory is now yours too.", std::move(invite)};
}

InviteAcceptOutcome sign_in_required(const std::string& token) {
  store_pending_invite(token);
  return outcome("sign_in_required", "Sign in to join the team",
                 "Sign in with the email address your invite was sent to, and Voro will finish joining you.");
}

}  // namespace

const json::RecordDesc& describe(json::Tag<InviteAcceptOutcome>) {
  static const json::RecordDesc desc = json::record<InviteAcceptOutcome>(
      "InviteAcceptOutcome", {
                                 json::required<&InviteAcceptOutcome::ok>("ok"),
                                 json::required<&InviteAcceptOutcome::state>("state"),
                                 json::required<&InviteAcceptOutcome::title>("title"),
                                 json::required<&InviteAcceptOutcome::detail>("detail"),
                                 json::optional<&InviteAcceptOutcome::invite>("invite"),
                             });
  return desc;
}

void store_pending_invite(std::string token) {
  std::lock_guard lock(pending_mutex);
  pending_token = std::move(token);
}

std::optional<std::string> peek_pending_invite() {
  std::lock_guard lock(pending_mutex);
  return pending_token;
}

std::optional<std::string> take_pending_invite() {
  std::lock_guard lock(pending_mutex);
  return std::exchange(pending_token, std::nullopt);
}

std::optional<std::string> invite_token_from_url(std::string_view url) {
  if (!url.starts_with(kInviteLinkPrefix)) return std::nullopt;
  const auto question = url.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view query = url.substr(question + 1);
  query = query.substr(0, query.find('?'));
  for (;;) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    if (const auto eq = pair.find('='); eq != std::string_view::npos && pair.substr(0, eq) == "token" &&
                                        eq + 1 < pair.size()) {
      return std::string(pair.substr(eq + 1));
    }
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

InviteAcceptOutcome invite_outcome_from_error(const std::string& token, const client::ClientError& error) {
  if (const auto* http = error.as<client::HttpFailure>()) {
    return outcome("failed", "Could not reach Voro",
                   "Check your connection and try the invite link again. (" + http->message + ")");
  }
  const auto* api = error.as<client::ApiFailure>();
  if (api == nullptr) return sign_in_required(token);  // the session's own failures
  const std::string code = api->body.code.value_or("");
  if (code == "forbidden") {
    store_pending_invite(token);
    return outcome("wrong_account", "Signed in with a different email",
                   "This invite was sent to another address. Switch accounts, or ask your teammate to re-send it "
                   "to the address you use here.");
  }
  if (code == "invite_expired") {
    return outcome("expired", "This invite has expired",
                   "Invites are valid for 14 days. Ask your teammate to send a new one.");
  }
  if (code == "invite_accepted") {
    return outcome("already_accepted", "This invite was already used",
                   "If you have already joined, you are all set. Otherwise ask your teammate for a new invite.");
  }
  if (code == "invite_not_found" || code == "invalid_invite_token") {
    return outcome("not_found", "We could not find this invite",
                   "The link may have been revoked or copied incompletely. Ask your teammate to send a new one.");
  }
  return outcome("failed", "We could not join you to the team", api->body.error);
}

net::Task<InviteAcceptOutcome> accept_invite_with_outcome(net::Runtime& runtime, std::string token) {
  auto client = co_await client::voro_client_with_session(runtime);
  if (!client) co_return sign_in_required(token);
  protocol::AcceptTeamInviteRequest body{token};
  std::string path = "/v1/team/invites/accept";
  auto joined = co_await client->post_json<protocol::TeamInviteResponse>(std::move(path), std::move(body),
                                                                         client::Auth::Bearer);
  if (joined) co_return accepted(std::move(joined.value()));
  log::warn(kInviteLinksLogTarget, "team invite acceptance refused", {{"error", joined.error().text()}});
  co_return invite_outcome_from_error(token, joined.error());
}

net::Task<InviteAcceptOutcome> accept_invite(net::Runtime& runtime, std::string link_or_token) {
  const std::string trimmed(trim(link_or_token));
  if (trimmed.empty()) {
    co_return outcome("not_found", "Paste your invite link or token", "Copy the whole link from your invite email.");
  }
  std::string token = invite_token_from_url(trimmed).value_or(trimmed);
  co_return co_await accept_invite_with_outcome(runtime, std::move(token));
}

net::Task<InviteAcceptOutcome> retry_pending_invite(net::Runtime& runtime) {
  auto held = peek_pending_invite();
  if (!held) co_return outcome("not_found", "No invite waiting", "Open your invite link again to join a team.");
  co_return co_await accept_invite_with_outcome(runtime, std::move(*held));
}

TeamAnswer<InviteAcceptOutcome> accept_pending_invite(net::Runtime& runtime, ipc::App& app, std::string invite_id) {
  auto client = co_await client::voro_client_with_session(runtime);
  if (!client) co_return err(std::move(client.error()));
  std::string path = client::route("/v1/team/invites/{}/accept", invite_id);
  nlohmann::json body = nlohmann::json::object();
  auto joined = co_await client->post_json<protocol::TeamInviteResponse>(std::move(path), std::move(body),
                                                                         client::Auth::Bearer);
  if (!joined) {
    log::warn(kInviteLinksLogTarget, "pending invite acceptance refused", {{"error", joined.error().text()}});
    // A listed invitation has no token of its own: the outcome leaves the held one as it is.
    const auto held = peek_pending_invite();
    InviteAcceptOutcome refused = invite_outcome_from_error(held.value_or(""), joined.error());
    if (held) {
      store_pending_invite(*held);
    } else {
      (void)take_pending_invite();
    }
    co_return refused;
  }
  InviteAcceptOutcome result = accepted(std::move(joined.value()));

  auto tokens = co_await client::force_rotate(runtime);
  if (!tokens) {
    log::warn(kInviteLinksLogTarget, "could not refresh session after joining a team", {{"error", tokens.error()}});
    co_return result;
  }
  if (const auto adopt = client::session_hooks(app).adopt_gateway_tokens) adopt(app, tokens.value());
  if (app.apply_surface) {
    if (auto surfaced = app.apply_surface(app); !surfaced) {
      log::warn(kInviteLinksLogTarget, "could not refresh session after joining a team", {{"error", surfaced.error()}});
      co_return result;
    }
  }
  (void)app.events->emit(client::kSignedInEvent, nlohmann::json(nullptr));
  co_return result;
}

net::Task<InviteAcceptOutcome> confirm_invite_link(net::Runtime& runtime, std::string token) {
  store_pending_invite(token);
  auto client = co_await client::voro_client_with_session(runtime);
  if (!client) co_return sign_in_required(token);
  co_return outcome("confirm_join", "Join a team?",
                    "An invite link was opened. Join only if you expected an invite from a teammate.");
}

void install_invite_links(ipc::App& app, net::Runtime& runtime) {
  app.handle_deep_link_url = [rt = &runtime](ipc::App& target, std::string_view url) {
    auto token = invite_token_from_url(url);
    if (!token) return;
    rt->spawn([rt, &target, token = std::move(*token)]() -> net::Task<void> {
      InviteAcceptOutcome result = co_await confirm_invite_link(*rt, token);
      if (target.restore_primary_window) {
        if (auto restored = target.restore_primary_window(target); !restored) {
          log::warn(kInviteLinksLogTarget, "could not surface window for invite outcome",
                    {{"error", restored.error()}});
        }
      }
      if (auto sent = target.events->emit(kInviteAcceptEvent, json::to_raw(result)); !sent) {
        log::warn(kInviteLinksLogTarget, "could not emit invite outcome to the UI", {{"error", sent.error()}});
      }
    });
  };
}

}  // namespace voro::team
