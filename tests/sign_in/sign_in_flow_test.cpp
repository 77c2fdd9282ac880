#include <future>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/app_paths.h"
#include "base/atomic_file.h"
#include "base/device_id.h"
#include "base/log.h"
#include "client/session_sign_out_owed.h"
#include "client/session_writes.h"
#include "ipc/runtime_spawner.h"
#include "net/url.h"
#include "platform/fake/recording_event_emitter.h"
#include "protocol/json/record.h"
#include "session/session_commands.h"
#include "session/session_fixture.h"
#include "session/session_hooks.h"
#include "sign_in/browser_sign_in.h"
#include "sign_in/email_sign_in.h"
#include "sign_in/pkce.h"
#include "sign_in/sign_in_commands.h"
#include "sign_in/sign_in_completion.h"
#include "sign_in/sign_out.h"
#include "support/command_probe.h"
#include "support/contract_case.h"

namespace voro::client {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using tcp = boost::asio::ip::tcp;
using Json = nlohmann::json;

// What a browser does with a loopback redirect: one GET, everything the listener writes back.
std::string browser_get(const std::string& url) {
  const auto parsed = net::parse_url(url).value();
  boost::asio::io_context io;
  tcp::socket socket(io);
  socket.connect({boost::asio::ip::make_address_v4(parsed.host), parsed.port});
  const std::string request = "GET " + parsed.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  boost::asio::write(socket, boost::asio::buffer(request));
  std::string answer;
  boost::system::error_code ended;
  boost::asio::read(socket, boost::asio::dynamic_buffer(answer), ended);
  return answer;
}

class SignInFlowTest : public SessionServiceTest {
 protected:
  void SetUp() override {
    SessionServiceTest::SetUp();
    app.events = events;
    team::register_onboarding_state(app, data.path() / "onboarding.json");
  }
  void TearDown() override {
    if (browser.joinable()) browser.join();
    SessionServiceTest::TearDown();
  }

  template <class F>
  auto run(F make_task) {
    return runtime.block_on(std::move(make_task));
  }
  team::OnboardingHandle& onboarding() { return *app.states.get<team::OnboardingHandle>(); }
  std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (const auto& sent : events->sent()) names.push_back(sent.event);
    return names;
  }
  static Json body(const net::ServerRequest& request) { return Json::parse(request.body); }

  // The service's Google side: begin answers an auth URL carrying the redirect, exchange the given session.
  void google_routes(const Json& session) {
    service.route("POST", std::string(kGoogleBeginPath), [](const net::ServerRequest& request) {
      return net::ServerResponse::json(
          200, {{"auth_url", "https://accounts.example/o?next=" + body(request).at("redirect_uri").get<std::string>()},
                {"state", "st-1"}});
    });
    service.route("POST", std::string(kGoogleExchangePath),
                  [session](const net::ServerRequest&) { return net::ServerResponse::json(200, session); });
  }
  // A browser that follows the auth URL and lands on the loopback callback with this query.
  BrowserOpener browser_landing(std::string query) {
    return [this, query](std::string_view url) -> Result<void, std::string> {
      const std::string redirect(url.substr(url.find("next=") + 5));
      browser = std::thread([this, target = redirect + "?" + query] { browser_page.set_value(browser_get(target)); });
      return {};
    };
  }

  net::Runtime runtime;
  ipc::App app;
  std::shared_ptr<platform::fake::RecordingEventEmitter> events =
      std::make_shared<platform::fake::RecordingEventEmitter>();
  std::thread browser;
  std::promise<std::string> browser_page;
};

TEST_F(SignInFlowTest, BrowserSignInAdoptsTheSessionWithoutTokensInTheLog) {
  const testing::ScopedEnv everything("VORO_LOG", "trace");
  log::init();
  const std::string access = account_token(system_clock(), 3600s);
  google_routes(token_response(access, "refresh-browser-1", {"drive"}));

  const auto status = run([&] {
    return sign_in_via_browser(runtime, app, onboarding(), browser_landing("oauth=1&state=st-1&completion_code=a%2Bb"));
  });
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(protocol::json::to_text(*status),
            fmt::format(R"({{"signed_in":true,"has_account":true,"user_id":"{}","team_id":"{}"}})",
                        testing::kTestUserId, testing::kTestTeamId));
  EXPECT_THAT(browser_page.get_future().get(), HasSubstr("HTTP/1.1 200 OK"));

  const auto begin = service.requests_to("POST", std::string(kGoogleBeginPath)).at(0);
  const auto exchange = service.requests_to("POST", std::string(kGoogleExchangePath)).at(0);
  const Json begun = body(begin);
  const Json exchanged = body(exchange);
  EXPECT_EQ(exchanged.at("completion_code"), "a+b");
  EXPECT_EQ(exchanged.at("state"), "st-1");
  EXPECT_EQ(exchanged.at("redirect_uri"), begun.at("redirect_uri"));
  EXPECT_EQ(exchanged.at("device_id"), begun.at("device_id"));
  EXPECT_THAT(begun.at("redirect_uri").get<std::string>(),
              ::testing::MatchesRegex("http://127\\.0\\.0\\.1:[0-9]+/callback"));
  const std::string verifier = exchanged.at("code_verifier");
  EXPECT_EQ(pkce_challenge(verifier), begun.at("code_challenge"));
  EXPECT_EQ(begin.header("authorization"), std::nullopt);
  EXPECT_EQ(exchange.header("authorization"), std::nullopt);

  EXPECT_EQ(memory_session_token_any(), access);
  EXPECT_EQ(take_cached_refresh_token(), "refresh-browser-1");
  EXPECT_EQ(stored(kSessionJwtAccount), std::nullopt);  // the web interface persists it
  EXPECT_TRUE(services::is_enabled("drive"));
  EXPECT_THAT(event_names(), ElementsAre("auth:account-boundary", "voro://onboarding-step"));
  EXPECT_EQ(onboarding().with_state([](const team::OnboardingState& s) { return s.step; }), 2);

  const std::string log = read_file(app_support_path("voro.log")).value_or("");
  EXPECT_THAT(log, HasSubstr("/auth/google/exchange"));  // the requests were logged, their secrets not
  for (const std::string& secret : {access, std::string("refresh-browser-1"), verifier, std::string("a+b")}) {
    EXPECT_THAT(log, ::testing::Not(HasSubstr(secret)));
  }
}

TEST_F(SignInFlowTest, BrowserCallbackOutcomesEndTheAttempt) {
  struct Case {
    std::string query;
    std::string error;
  };
  const Case cases[] = {
      {"oauth=1&state=forged&completion_code=c", "Sign-in interrupted — state mismatch, please try again"},
      {"oauth=0&state=st-1&completion_code=c", "Google sign-in did not complete"},
      {"oauth=1&state=st-1", "No OAuth completion code received"},
  };
  google_routes(token_response(account_token(system_clock(), 3600s), "r"));
  for (const auto& c : cases) {
    browser_page = {};
    const auto status = run([&] { return sign_in_via_browser(runtime, app, onboarding(), browser_landing(c.query)); });
    browser.join();
    EXPECT_EQ(status.error(), c.error) << c.query;
  }
  EXPECT_THAT(service.requests_to("POST", std::string(kGoogleExchangePath)), IsEmpty());
  EXPECT_EQ(memory_session_token_any(), std::nullopt);
  EXPECT_THAT(event_names(), IsEmpty());
}

TEST_F(SignInFlowTest, BrowserSignInReportsTheBeginAndOpenerFailures) {
  service.script_json("POST", std::string(kGoogleBeginPath), 503, {{"error", "Google sign-in is paused"}});
  const auto refused = run([&] { return sign_in_via_browser(runtime, app, onboarding(), browser_landing("")); });
  EXPECT_EQ(refused.error(), "Google sign-in is paused");

  google_routes(token_response(account_token(system_clock(), 3600s), "r"));
  const auto no_browser = run([&] {
    return sign_in_via_browser(runtime, app, onboarding(),
                               [](std::string_view) -> Result<void, std::string> { return err(std::string("no")); });
  });
  EXPECT_EQ(no_browser.error(), "open browser: no");

  const testing::ScopedEnv offline("VORO_API_URL", "http://127.0.0.1:9");
  const auto unreachable = run([&] { return sign_in_via_browser(runtime, app, onboarding(), browser_landing("")); });
  EXPECT_THAT(unreachable.error(), HasSubstr("Voro server offline — cannot reach http://127.0.0.1:9."));
}

// A service address that cannot form a request is a failed sign-in, not an unreachable service.
TEST_F(SignInFlowTest, AnUnusableServiceAddressIsNeverReportedAsOffline) {
  for (const char* address : {"", "not a url", "ftp://127.0.0.1:9"}) {
    const testing::ScopedEnv unusable("VORO_API_URL", address);
    EXPECT_EQ(run([&] { return sign_in_with_email(runtime, app, onboarding(), "a@b.c", "pw"); }).error(),
              "Sign-in failed — please try again")
        << address;
    EXPECT_EQ(run([&] { return sign_in_via_browser(runtime, app, onboarding(), browser_landing("")); }).error(),
              "Could not start sign-in")
        << address;
  }
}

TEST_F(SignInFlowTest, EmailSignUpNeedsVerificationThenTheCodeSignsIn) {
  service.route("POST", std::string(kEmailSignUpPath), [](const net::ServerRequest&) {
    return net::ServerResponse::json(200, {{"status", "email_verification_required"}, {"email", "ada@example.com"}});
  });
  service.script_json("POST", std::string(kEmailVerifyOtpPath), 400,
                      {{"error", "That code has expired."}, {"code", "invalid_otp"}});
  const std::string access = account_token(system_clock(), 3600s);
  service.route("POST", std::string(kEmailVerifyOtpPath),
                [&](const net::ServerRequest&) {
                  return net::ServerResponse::json(200, token_response(access, "r2"));
                });

  const auto pending = run([&] { return sign_up_with_email(runtime, app, onboarding(), " Ada@Example.com ", ""); });
  ASSERT_TRUE(pending) << pending.error();
  EXPECT_EQ(protocol::json::to_text(*pending), R"({"status":"email_verification_required","email":"ada@example.com"})");
  EXPECT_EQ(body(service.requests_to("POST", std::string(kEmailSignUpPath)).at(0)),
            (Json{{"email", " Ada@Example.com "}, {"password", ""}, {"device_id", device_id()}}));
  EXPECT_EQ(memory_session_token_any(), std::nullopt);

  const auto wrong = run([&] { return verify_email_otp(runtime, app, onboarding(), "ada@example.com", "000000"); });
  EXPECT_EQ(wrong.error(), "invalid_otp: That code has expired.");
  const auto status = run([&] { return verify_email_otp(runtime, app, onboarding(), "ada@example.com", "123456"); });
  ASSERT_TRUE(status) << status.error();
  EXPECT_TRUE(status->signed_in && status->has_account);
  EXPECT_EQ(memory_session_token_any(), access);
  EXPECT_EQ(body(service.requests_to("POST", std::string(kEmailVerifyOtpPath)).at(1)).at("otp"), "123456");
}

TEST_F(SignInFlowTest, ContinueSignedInAnswersTheStatusBesideTheTag) {
  remember_session_token(account_token(system_clock(), 3600s));
  Json signed_in = token_response(device_token(system_clock(), 3600s), "");
  signed_in["status"] = "signed_in";
  service.script_json("POST", std::string(kEmailContinuePath), 200, signed_in);
  const auto answer = run([&] { return continue_with_email(runtime, app, onboarding(), "a@b.c", "pw"); });
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(protocol::json::to_text(*answer),
            fmt::format(R"({{"status":"signed_in","signed_in":true,"has_account":false,"user_id":"device-1234",)"
                        R"("team_id":"{}"}})",
                        testing::kTestTeamId));
  EXPECT_EQ(service.requests_to("POST", std::string(kEmailContinuePath)).at(0).header("authorization"), std::nullopt);
  // A device session moves no onboarding on.
  EXPECT_THAT(event_names(), ElementsAre("auth:account-boundary"));

  service.script_json("POST", std::string(kEmailContinuePath), 200, {{"status", "signed_in"}});
  EXPECT_EQ(run([&] { return continue_with_email(runtime, app, onboarding(), "a@b.c", "pw"); }).error(),
            "Sign-in failed — please try again");
  service.script_json("POST", std::string(kEmailResendOtpPath), 200, {{"ok", false}});
  EXPECT_TRUE(run([&] { return resend_email_otp(runtime, "a@b.c"); }));
  service.script_json("POST", std::string(kEmailResendOtpPath), 200, Json::object());
  EXPECT_EQ(run([&] { return resend_email_otp(runtime, "a@b.c"); }).error(), "Sign-in failed — please try again");
}

// The answers the onboarding page is tested against (tests/contracts/) are what these commands really answer.
TEST_F(SignInFlowTest, EmailCommandsAnswerTheirContracts) {
  using testing::contract_case;
  const auto expect_case = [](const auto& answer, const std::string& file, const std::string& name) {
    const Json wanted = contract_case("commands/" + file + ".json", name);
    if (wanted.contains("error")) {
      ASSERT_FALSE(answer) << name;
      EXPECT_EQ(Json(answer.error()), wanted.at("error")) << name;
    } else {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ(protocol::json::to_value(*answer), wanted.at("result")) << name;
    }
  };
  const auto continue_case = [&](const std::string& name) {
    const Json args = contract_case("commands/continue_with_email.json", name).at("args");
    return run([&] {
      return continue_with_email(runtime, app, onboarding(), args.at("email").get<std::string>(),
                                 args.at("password").get<std::string>());
    });
  };
  const auto verify_case = [&](const std::string& name) {
    const Json args = contract_case("commands/verify_email_otp.json", name).at("args");
    return run([&] {
      return verify_email_otp(runtime, app, onboarding(), args.at("email").get<std::string>(),
                              args.at("otp").get<std::string>());
    });
  };

  service.script_json("POST", std::string(kEmailContinuePath), 200,
                      {{"status", "email_verification_required"}, {"email", "ada@example.com"}});
  expect_case(continue_case("needs_code"), "continue_with_email", "needs_code");
  service.script_json("POST", std::string(kEmailContinuePath), 403,
                      {{"error", "Confirm your email before signing in."}, {"code", "email_not_verified"}});
  expect_case(continue_case("not_verified"), "continue_with_email", "not_verified");
  Json signed_in = token_response(account_token(system_clock(), 3600s), "r1");
  signed_in["status"] = "signed_in";
  service.script_json("POST", std::string(kEmailContinuePath), 200, signed_in);
  expect_case(continue_case("signed_in"), "continue_with_email", "signed_in");

  service.script_json("POST", std::string(kEmailVerifyOtpPath), 400,
                      {{"error", "That code has expired."}, {"code", "invalid_otp"}});
  expect_case(verify_case("invalid_otp"), "verify_email_otp", "invalid_otp");
  service.script_json("POST", std::string(kEmailVerifyOtpPath), 200,
                      token_response(account_token(system_clock(), 3600s), "r2"));
  expect_case(verify_case("signed_in"), "verify_email_otp", "signed_in");
}

TEST_F(SignInFlowTest, ASignInReplacesThePreviousAccountsRefreshToken) {
  remember_refresh_token("previous-account-refresh");
  store(kRefreshTokenAccount, "previous-account-refresh");
  const auto status = complete_sign_in(app, onboarding(),
                                       protocol::json::parse<protocol::AuthTokenResponse>(
                                           token_response(account_token(system_clock(), 3600s), "").dump())
                                           .value());
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(stored_refresh_token(), std::nullopt);

  // Persisting the new session removes the previous account's stored refresh token (written by the writer).
  ASSERT_TRUE(run([&] { return persist_auth_session(runtime, app); }));
  EXPECT_EQ(stored(kRefreshTokenAccount), std::nullopt);
  EXPECT_EQ(stored(kSessionJwtAccount), memory_session_token_any());
}

TEST_F(SignInFlowTest, SignOutWithTheServiceUnreachableStillClearsEverything) {
  store(kSessionJwtAccount, account_token(system_clock(), 3600s));
  store(kRefreshTokenAccount, "refresh-1");
  remember_session_token(account_token(system_clock(), 3600s));
  services::set_enabled({"drive"});
  const testing::ScopedEnv offline("VORO_API_URL", "http://127.0.0.1:9");

  ASSERT_TRUE(run([&] { return sign_out(runtime, app); }));
  EXPECT_EQ(memory_session_token_any(), std::nullopt);
  EXPECT_EQ(stored(kSessionJwtAccount), std::nullopt);
  EXPECT_EQ(stored(kRefreshTokenAccount), std::nullopt);
  EXPECT_FALSE(services::is_enabled("drive"));
  EXPECT_THAT(event_names(), ElementsAre("auth:account-boundary", "auth:account-boundary", "auth:signed-out"));
}

// A page persisting a new session and signing out right after, with a keychain that takes its time: every round
// ends signed out, and every round's session is revoked at the service with its own token.
TEST_F(SignInFlowTest, PersistThenSignOutAlwaysEndsSignedOutAndRevoked) {
  keychain_->set_delay(200us);
  service.route("POST", std::string(kLogoutPath),
                [](const net::ServerRequest&) { return net::ServerResponse::json(200, {{"revoked_sessions", 1}}); });
  for (int round = 0; round < 200; ++round) {
    const std::string access = account_token(system_clock(), 3600s + std::chrono::seconds(round));
    remember_session_token(access);
    replace_refresh_token("refresh-" + std::to_string(round));
    ASSERT_TRUE(run([&] { return persist_auth_session(runtime, app); }));
    ASSERT_TRUE(run([&] { return sign_out(runtime, app); }));

    const auto logouts = service.requests_to("POST", std::string(kLogoutPath));
    ASSERT_EQ(logouts.size(), static_cast<std::size_t>(round + 1)) << "round " << round << " was not revoked";
    ASSERT_EQ(logouts.back().header("authorization"), "Bearer " + access) << round;
    wait_for_session_writes();
    ASSERT_THAT(keychain_->items(), IsEmpty()) << "round " << round << " left a session behind";
    ASSERT_EQ(memory_session_token_any(), std::nullopt) << round;
  }
}

// A keyring that holds the session's write, its unlock prompt never answered: once it has held the write for the
// limit, a sign-out waits on it no more. The program is signed out in memory and at onboarding, and the answer says
// the keyring could not be cleared; the clear stays queued, so once the keyring answers nothing is left in it.
TEST_F(SignInFlowTest, ASignOutDoesNotWaitOnAKeyringThatNeverAnswers) {
  KeyringTime keyring_time;
  keychain_->hold();
  testing::CommandProbe probe;
  remember_session_token(account_token(system_clock(), 3600s));
  auto persisted = std::async(std::launch::async,
                              [&] { return run([&] { return persist_auth_session(runtime, probe.app); }); });
  keychain_->wait_until_holding();
  keyring_time.clock.advance(kKeyringWaitLimit);
  const auto persist_answer = persisted.get();
  ASSERT_FALSE(persist_answer) << "a write the keyring holds has not kept the session";
  EXPECT_EQ(persist_answer.error(),
            "signed in, but the session could not be kept: keychain: Couldn't access platform secure storage: no "
            "answer within 5 s");

  const auto signed_out = run([&] { return sign_out(runtime, probe.app); });
  ASSERT_FALSE(signed_out);
  EXPECT_EQ(signed_out.error(), "clear session: keychain: Couldn't access platform secure storage: no answer within 5 s");
  EXPECT_EQ(memory_session_token_any(), std::nullopt);
  std::vector<std::string> sent;
  for (const auto& event : probe.events->sent()) sent.push_back(event.event);
  EXPECT_THAT(sent, ElementsAre("auth:signed-in", "auth:account-boundary", "auth:account-boundary", "auth:signed-out"));
  EXPECT_THAT(service.requests_to("POST", std::string(kLogoutPath)), IsEmpty()) << "nothing stored could be read";
  EXPECT_TRUE(sign_out_owed());

  keychain_->release();
  time_session_writes_with(system_clock());
  ASSERT_TRUE(wait_for_session_writes());
  EXPECT_THAT(keychain_->items(), IsEmpty());
}

TEST_F(SignInFlowTest, SignOutRevokesThisDevicesStoredSession) {
  const std::string access = account_token(system_clock(), 3600s);
  store(kSessionJwtAccount, access);
  service.script_json("POST", std::string(kLogoutPath), 200, {{"revoked_sessions", 1}});
  ASSERT_TRUE(run([&] { return sign_out(runtime, app); }));
  const auto logout = service.requests_to("POST", std::string(kLogoutPath)).at(0);
  EXPECT_EQ(logout.header("authorization"), "Bearer " + access);
  EXPECT_EQ(body(logout), (Json{{"device_id", device_id()}, {"all_devices", false}}));

  // Nothing stored: no request at all, and the local clear still runs.
  ASSERT_TRUE(run([&] { return sign_out(runtime, app); }));
  EXPECT_EQ(service.requests_to("POST", std::string(kLogoutPath)).size(), 1u);
}

// A sign-out is owed from its first instant: while it still waits (here on a live capture that takes its time to
// stop), a kill would leave the next start signed out. The session it signs out of is revoked all the same.
TEST_F(SignInFlowTest, ASignOutIsOwedBeforeAnythingItWaitsOn) {
  const std::string access = account_token(system_clock(), 3600s);
  store(kSessionJwtAccount, access);
  remember_session_token(access);
  service.script_json("POST", std::string(kLogoutPath), 200, {{"revoked_sessions", 1}});
  std::promise<void> stopping;
  std::promise<void> stopped;
  install_session_hooks(app, [&](SessionHooks& hooks) {
    hooks.stop_live_capture = [&, first = std::make_shared<bool>(true)](ipc::App&) -> Result<void, std::string> {
      if (std::exchange(*first, false)) {
        stopping.set_value();
        stopped.get_future().wait();
      }
      return {};
    };
  });
  auto signed_out = std::async(std::launch::async, [&] { return run([&] { return sign_out(runtime, app); }); });
  stopping.get_future().wait();
  EXPECT_TRUE(sign_out_owed());
  EXPECT_EQ(SessionStore::load()->access_token(), std::nullopt) << "the session signed out of counts as none";
  stopped.set_value();
  ASSERT_TRUE(signed_out.get());
  EXPECT_EQ(service.requests_to("POST", std::string(kLogoutPath)).at(0).header("authorization"), "Bearer " + access);
  EXPECT_FALSE(sign_out_owed());
}

TEST_F(SignInFlowTest, SignOutFailsAndKeepsTheSessionWhenLiveCaptureWillNotStop) {
  const std::string access = account_token(system_clock(), 3600s);
  store(kSessionJwtAccount, access);
  remember_session_token(access);
  install_session_hooks(app, [](SessionHooks& hooks) {
    hooks.stop_live_capture = [](ipc::App&) -> Result<void, std::string> { return err(std::string("the microphone did not stop")); };
  });
  const auto signed_out = run([&] { return sign_out(runtime, app); });
  ASSERT_FALSE(signed_out);
  EXPECT_EQ(Json(signed_out.error()), testing::contract_case("commands/sign_out.json", "capture_would_not_stop").at("error"));
  EXPECT_EQ(stored(kSessionJwtAccount), access);
  EXPECT_EQ(memory_session_token_any(), access);
  EXPECT_FALSE(sign_out_owed()) << "the user stays signed in, at the next start too";
}

TEST_F(SignInFlowTest, DeleteAccountNeedsTheTypedConfirmation) {
  const std::string access = account_token(system_clock(), 3600s);
  store(kSessionJwtAccount, access);
  for (const std::string typed : {"delete", "Delete", "DELETE!", ""}) {
    EXPECT_EQ(run([&] { return delete_account(runtime, app, typed); }).error(),
              "Type DELETE to confirm account deletion.")
        << typed;
  }
  EXPECT_THAT(service.requests(), IsEmpty());
  EXPECT_THAT(event_names(), IsEmpty());

  service.script_json("POST", std::string(kDeleteAccountPath), 403, {{"error", "Owners must hand over the team."}});
  EXPECT_EQ(run([&] { return delete_account(runtime, app, " DELETE\t"); }).error(),
            "api 403 Forbidden: Owners must hand over the team.");
  EXPECT_EQ(body(service.requests_to("POST", std::string(kDeleteAccountPath)).at(0)), (Json{{"confirm", " DELETE\t"}}));
  EXPECT_EQ(stored(kSessionJwtAccount), access);

  service.script_json("POST", std::string(kDeleteAccountPath), 200, Json::array());
  EXPECT_THAT(run([&] { return delete_account(runtime, app, "DELETE"); }).error(), HasSubstr("http: "));
  EXPECT_EQ(stored(kSessionJwtAccount), access);

  service.script_json("POST", std::string(kDeleteAccountPath), 200, {{"deleted", true}, {"teams_removed", 1}});
  ASSERT_TRUE(run([&] { return delete_account(runtime, app, "DELETE"); }));
  EXPECT_EQ(stored(kSessionJwtAccount), std::nullopt);
  EXPECT_EQ(memory_session_token_any(), std::nullopt);
}

class SignInCommandsTest : public SignInFlowTest {
 protected:
  void SetUp() override {
    SignInFlowTest::SetUp();
    register_sign_in_commands(commands, runtime);
  }
  std::string call(std::string name, Json args = Json::object()) {
    std::promise<std::string> answered;
    commands.dispatch({std::move(name), std::move(args), {"onboarding"},
                       [&](ipc::Answer answer) { answered.set_value(testing::answer_text(answer)); }});
    return answered.get_future().get();
  }

  ipc::RuntimeSpawner spawner{runtime};
  ipc::Dispatcher commands{app, spawner};
};

TEST_F(SignInCommandsTest, RefreshAuthStatusRenewsAnExpiringSessionAndNeverFails) {
  const std::string expiring = account_token(system_clock(), 30s);
  store(kSessionJwtAccount, expiring);
  store(kRefreshTokenAccount, "refresh-1");
  service.script_json("POST", "/auth/token/refresh", 401, {{"error", "refresh token revoked"}});
  EXPECT_EQ(call("refresh_auth_status"),
            fmt::format(R"({{"signed_in":false,"has_account":true,"user_id":"{}","team_id":"{}"}})",
                        testing::kTestUserId, testing::kTestTeamId));

  service.script_json("POST", "/auth/token/refresh", 200, token_response(account_token(system_clock(), 3600s), "r2"));
  EXPECT_EQ(call("refresh_auth_status"),
            fmt::format(R"({{"signed_in":true,"has_account":true,"user_id":"{}","team_id":"{}"}})",
                        testing::kTestUserId, testing::kTestTeamId));
  EXPECT_EQ(refresh_requests(), 2u);
}

TEST_F(SignInCommandsTest, CommandsAnswerThroughTheDispatcher) {
  const auto refresh_case = [](const std::string& name) {
    return testing::contract_case("commands/refresh_auth_status.json", name).at("result");
  };
  EXPECT_EQ(Json::parse(call("refresh_auth_status", Json::object())), refresh_case("signed_out"));
  store(kSessionJwtAccount, account_token(system_clock(), 3600s));
  EXPECT_EQ(Json::parse(call("refresh_auth_status")), refresh_case("signed_in"));
  EXPECT_EQ(call("sign_in_with_email", {{"email", "a@b.c"}}),
            "error: \"invalid args `password` for command `sign_in_with_email`: command sign_in_with_email missing "
            "required key password\"");
  service.script_json("POST", std::string(kEmailSignInPath), 401, {{"error", "Wrong e-mail or password."}});
  EXPECT_EQ(call("sign_in_with_email", {{"email", "a@b.c"}, {"password", "x"}}),
            "error: \"Wrong e-mail or password.\"");
}

// A sign-out while the keyring is locked: the session stays in the keyring, locked, and the sign-out stays owed.
// The sign-in page's read of the stored session answers the sign-out's own words until the keyring is unlocked, and
// the read then finishes it; the session signed out of is never read back.
TEST_F(SignInCommandsTest, ASignOutTheLockedKeyringHoldsIsFinishedOnceItIsUnlocked) {
  const std::string access = account_token(system_clock(), 3600s);
  store(kSessionJwtAccount, access);
  store(kRefreshTokenAccount, "refresh-1");
  remember_session_token(access);
  keychain_->lock();
  const auto locked = testing::contract_case("commands/read_stored_session.json", "sign_out_awaits_unlock");
  const auto signed_out = run([&] { return sign_out(runtime, app); });
  ASSERT_FALSE(signed_out);
  EXPECT_EQ(signed_out.error(), locked.at("error").get<std::string>());
  EXPECT_TRUE(sign_out_owed());
  EXPECT_EQ(stored(kSessionJwtAccount), access) << "the locked session is still in the keyring";
  EXPECT_EQ(call("read_stored_session"), "error: " + locked.at("error").dump());

  keychain_->unlock();
  EXPECT_EQ(SessionStore::load()->access_token(), std::nullopt) << "the session signed out of is not read back";
  EXPECT_EQ(call("read_stored_session"), "null");
  EXPECT_FALSE(sign_out_owed());
  EXPECT_THAT(keychain_->items(), IsEmpty());
  EXPECT_EQ(memory_session_token_any(), std::nullopt);
}

}  // namespace
}  // namespace voro::client
