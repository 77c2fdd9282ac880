#pragma once
// The local Voro service with demo data, so the program can be tried end to end without an account: the sign-in
// of dev_auth_routes.h as the owner of the team "Voro Demo" (features act_automation, scheduling_act and
// handoff_workflows), a teammate, and the demo customer of the CRM (Acme Corp, Jane Doe and her rapport notes,
// the one definition crm_seed_demo uses), present at start so the seed finds her. Records are created and listed
// in memory, behind one lock per part; nothing is kept after the service stops. No service is connected at start;
// the connect flow works end to end (its sign-in page sends the browser straight on to the program's loopback
// callback), and once Google Calendar is connected the home calendar shows a meeting with Jane Doe about 90
// minutes ahead and one tomorrow, with a pre-call dossier of the next one. Times follow `clock`.
//
// Every route the program builds has an answer its reader takes (demo_routes_test.cpp holds the service to it),
// shaped so each page shows its usual state: a past discovery call with Jane Doe in the call history (notes,
// participants, proposed review updates, a to-do), deals on a pipeline, an open invite, a teammate's hand-off,
// inbox drafts, and an assistant whose plans e-mail Jane Doe once confirmed. Sends and other actions through
// connected services succeed without leaving the machine.
//
//   FakeVoroService service;
//   install_demo_service(service);             // voro-dev-service does this when it runs on its own

#include <chrono>
#include <optional>
#include <string_view>

#include "base/clock.h"
#include "support/dev_auth_routes.h"
#include "support/fake_voro_service.h"

namespace voro::testing {

inline constexpr std::string_view kDemoTeamName = "Voro Demo";
inline constexpr std::string_view kDemoTeammateId = "3c1f9a62-5d0e-4b8a-9f27-6e4d2c1b0a93";
inline constexpr std::string_view kDemoCompanyId = "acme-corp";
inline constexpr std::string_view kDemoContactId = "jane-doe";

inline constexpr std::string_view kDemoMeetingId = "demo-meeting-jane";
// The meeting times offered to the demo customer before the demo started, which she has answered.
inline constexpr std::string_view kDemoRepliedProposalId = "demo-proposal-jane-intro";
inline constexpr std::string_view kDemoUserEmail = "me@demo.example";

// What a run asks of the meeting times, to walk a proposal through its reply: the day the times are offered on (a
// day past a clock change), and whether the demo customer answers the proposals sent to her (one at each check for
// replies, in the thread the inbox shows as her scheduling reply).
struct DemoScheduling {
  std::optional<std::chrono::sys_days> offered_day;  // none: tomorrow
  bool customer_answers = false;
};

// How the demo's Gmail answers a send: with the provider's proof that the message went out, as queued for later
// delivery (`voro-dev-service --mail queued`), with that proof under a status word of the provider's own beside
// `successful` true (`--mail accepted`), or as a message it kept as a draft (`--mail draft`), so that every outcome
// of a send can be tried in the program.
enum class DemoMail { kSent, kQueued, kAccepted, kDraft };

// `clock` must outlive the service.
// `otp` is the one-time code the e-mail sign-in accepts.
void install_demo_service(FakeVoroService& service, const Clock& clock = system_clock(),
                          std::string_view otp = kDevOtp, const DemoScheduling& scheduling = {},
                          DemoMail mail = DemoMail::kSent);

}  // namespace voro::testing
