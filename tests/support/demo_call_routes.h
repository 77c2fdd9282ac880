#pragma once
// The demo service's side of a call and of dictation: a live call's registration, consent, finalisation and detail,
// a scripted call stream per call, the finished call's review (a summary, one open to-do, one proposed pipeline
// step) and its place in the call history, the polish of dictated text, and the demo customer's voice.
//
// The call stream speaks once the program's audio arrives: the first binary frame of a stream gets both lanes'
// readiness, a few final transcript segments of both speakers and one batch of live notes. The texts below are
// what an end-to-end run looks for on screen.
#include <string_view>

#include "base/clock.h"
#include "support/fake_voro_service.h"

namespace voro::testing {

inline constexpr std::string_view kDemoRepLine = "Thanks for making time today, Jane.";
inline constexpr std::string_view kDemoCustomerLine = "Happy to. We want to roll this out to the whole sales team.";
inline constexpr std::string_view kDemoLiveNote = "Jane wants a rollout plan for the whole sales team.";
inline constexpr std::string_view kDemoCallSummary =
    "Jane Doe confirmed Acme Corp wants to roll Voro out to the whole sales team next quarter.";
inline constexpr std::string_view kDemoCallTodo = "Send Jane the rollout plan";
inline constexpr std::string_view kDemoPipelineStep = "Deal stage: Discovery → Proposal";

// The polish of dictated text: trimmed, first letter capitalised, ending with a full stop.
std::string polish_dictation(std::string_view text);

// The stream behaviour alone, for tests that want the scripted call without the rest of the demo.
SocketBehaviour scripted_call_stream();

// Registration, lifecycle and detail of calls, the stream, the voice and dictation's polish, then what calls leave
// behind (demo_call_data.h; installed last, so GET /v1/calls/history wins over GET /v1/calls/{id}). `clock` must
// outlive the service.
void install_demo_call_routes(FakeVoroService& service, const Clock& clock);

}  // namespace voro::testing
