#pragma once
// The team features switched on for the signed-in user: one process-wide set of flag names. The Voro service
// sends a team's features with every sign-in and token rotation; five names are always on whatever it says.
// Every gated operation asks is_enabled (or feature_gate) and nothing else; the web interface asks for the whole
// list with `get_enabled_features`.
//
//   services::sync_from_auth(token_response);                  // a sign-in or rotation: defaults + its features
//   services::set_enabled(services::beta_default_features());  // sign-out: back to the defaults
//   if (auto gate = services::feature_gate(services::kDriveFlag); !gate) co_return err(gate.error());
//
// Names match exactly (byte for byte, case-sensitive, nothing trimmed). Every operation is callable from any
// thread; a reader sees either the whole old set or the whole new one.

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/result.h"
#include "ipc/dispatcher.h"
#include "platform/app_windows.h"
#include "protocol/auth.h"

namespace voro::services {

// The built-in beta defaults, in this order. No native code asks for them; they reach the web interface.
inline constexpr std::string_view kBetaDefaultFeatures[] = {"ask", "flow", "act_tier2", "act_tier3", "cloud_stt"};

// The flags native code asks for.
inline constexpr std::string_view kBuddyWindowFlag = "buddy_window";
inline constexpr std::string_view kChatWindowFlag = "chat_window";
inline constexpr std::string_view kActAutomationFlag = "act_automation";
inline constexpr std::string_view kSchedulingActFlag = "scheduling_act";
inline constexpr std::string_view kDriveFlag = "drive";
inline constexpr std::string_view kHandoffWorkflowsFlag = "handoff_workflows";
inline constexpr std::string_view kSignalsFlag = "signals_v1";

struct FlagNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
using FeatureSet = std::unordered_set<std::string, FlagNameHash, std::equal_to<>>;

FeatureSet beta_default_features();
// The five defaults together with every name of `names`.
FeatureSet merge_with_beta_defaults(const FeatureSet& names);

// The set becomes the defaults plus `names` (just the defaults for an empty list). An empty name is a member
// like any other.
void set_enabled(const std::vector<std::string>& names);
// set_enabled with the response's features: a response without features resets the set to the defaults.
void sync_from_auth(const protocol::AuthTokenResponse& response);

bool is_enabled(std::string_view name);
// Every enabled name, in no particular order.
std::vector<std::string> enabled_list();

// "feature `{}` is not enabled for this team", the one refusal of every gated operation.
std::string feature_gate_text(std::string_view flag);
// Success when the flag is on, else the gate text.
Result<void, std::string> feature_gate(std::string_view flag);

// At start-up: hides, then closes, the optional windows ("buddy", "chat") whose flags are off. Failures of the
// windows are ignored; a window that does not exist is skipped.
void apply_surface_cuts(platform::AppWindows& windows);

// `get_enabled_features`: {"features": [...]}.
void register_feature_flag_commands(ipc::Dispatcher& commands);

}  // namespace voro::services
