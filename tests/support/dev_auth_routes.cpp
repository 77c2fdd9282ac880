#include "support/dev_auth_routes.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <set>

#include "base/random.h"
#include "support/test_jwt.h"

namespace voro::testing {
namespace {

using Json = nlohmann::json;

// The sessions handed out, so that only their refresh tokens renew.
class Sessions {
 public:
  explicit Sessions(DevAccount account) : account_(std::move(account)) {}

  Json issue() {
    auto claims = account_claims(std::chrono::system_clock::now() + std::chrono::hours(1));
    claims["role"] = account_.role;
    std::string refresh = "dev-refresh-" + new_uuid_v4();
    {
      std::lock_guard lock(mutex_);
      refresh_tokens_.insert(refresh);
    }
    return {{"access_token", make_test_jwt(claims)},
            {"refresh_token", std::move(refresh)},
            {"expires_in_secs", 3600},
            {"team_id", kTestTeamId},
            {"features", account_.features}};
  }
  bool issued(const std::string& refresh_token) const {
    std::lock_guard lock(mutex_);
    return refresh_tokens_.contains(refresh_token);
  }

 private:
  const DevAccount account_;
  mutable std::mutex mutex_;
  std::set<std::string> refresh_tokens_;
};

// The request's JSON body, or null when it is not JSON.
Json body_of(const net::ServerRequest& request) { return Json::parse(request.body, nullptr, false); }

net::ServerResponse reply(const Json& body) { return net::ServerResponse::json(200, body); }

}  // namespace

void install_dev_auth_routes(FakeVoroService& service, DevAccount account) {
  const std::string otp = account.otp;
  const auto sessions = std::make_shared<Sessions>(std::move(account));
  const auto session = [sessions] { return sessions->issue(); };
  service.route("POST", "/auth/email/signin", [session](const auto&) { return reply(session()); });
  const auto verification = [](const net::ServerRequest& request) {
    const Json body = body_of(request);
    return reply({{"status", "email_verification_required"}, {"email", body.value("email", "")}});
  };
  service.route("POST", "/auth/email/signup", verification);
  service.route("POST", "/auth/email/continue", verification);
  service.route("POST", "/auth/email/verify-otp", [session, otp](const net::ServerRequest& request) {
    if (body_of(request).value("otp", "") != otp) {
      return net::ServerResponse::json(400, {{"error", "That code is not right."}, {"code", "invalid_otp"}});
    }
    return reply(session());
  });
  service.route("POST", "/auth/email/resend-otp", [](const auto&) { return reply({{"ok", true}}); });
  service.route("POST", "/auth/google/begin", [](const net::ServerRequest& request) {
    const std::string state = new_uuid_v4();
    const std::string redirect = body_of(request).value("redirect_uri", "");
    return reply({{"auth_url", redirect + "?oauth=1&state=" + state + "&completion_code=dev-" + new_uuid_v4()},
                  {"state", state}});
  });
  service.route("POST", "/auth/google/exchange", [session](const auto&) { return reply(session()); });
  service.route("POST", "/auth/token/refresh", [sessions](const net::ServerRequest& request) {
    const Json body = body_of(request);
    const auto found = body.is_object() ? body.find("refresh_token") : body.end();
    const std::string token = found != body.end() && found->is_string() ? found->get<std::string>() : "";
    if (!sessions->issued(token)) {
      return net::ServerResponse::json(401, {{"error", "refresh token not recognised"}, {"code", "invalid_refresh"}});
    }
    return reply(sessions->issue());
  });
  service.route("POST", "/auth/logout", [](const auto&) { return reply({{"revoked_sessions", 1}}); });
  service.route("POST", "/v1/account/delete",
                [](const auto&) { return reply({{"deleted", true}, {"teams_removed", 0}}); });
}

}  // namespace voro::testing
