#include "crm/call_log.h"

#include <array>
#include <cstdint>
#include <optional>

#include "client/url_encode.h"
#include "crm/crm_request.h"

namespace voro::crm {
namespace {

using Text = std::optional<std::string>;
using Seconds = std::optional<std::int64_t>;

constexpr std::array<std::string_view, 6> kPlatforms = {"zoom", "meet", "demo", "teams", "phone", "facetime"};

net::Task<ApiResult> start_call(net::Runtime& runtime, std::string platform, std::string call_mode) {
  nlohmann::json body = {{"platform", crm_platform(platform)}, {"call_mode", std::move(call_mode)}};
  std::string path = "/v1/crm/calls";
  auto started = co_await api_post(runtime, std::move(path), std::move(body));
  if (!started) co_return started;
  if (auto id = text_member(*started, "id")) co_return nlohmann::json(std::move(*id));
  co_return err(std::string("no id in response"));
}

// Posts and answers null: the service's own answer is not the page's business.
net::Task<ApiResult> post_for_nothing(net::Runtime& runtime, std::string path, nlohmann::json body) {
  auto posted = co_await api_post(runtime, std::move(path), std::move(body));
  if (!posted) co_return posted;
  co_return nlohmann::json(nullptr);
}

}  // namespace

std::string crm_platform(std::string_view platform) {
  for (const std::string_view known : kPlatforms) {
    if (platform == known) return std::string(known);
  }
  return "other";
}

void register_call_log_commands(ipc::Dispatcher& commands, net::Runtime& runtime) {
  using ipc::arg;
  using ipc::optional_arg;
  commands.async(
      "crm_start_call",
      [&runtime](std::string platform, std::string call_mode) {
        return start_call(runtime, std::move(platform), std::move(call_mode));
      },
      arg<std::string>("platform"), arg<std::string>("call_mode"));
  commands.async(
      "crm_end_call",
      [&runtime](std::string call_id, Text outcome, Text summary, Seconds duration, Text contact_id, Text follow_up) {
        nlohmann::json body = {{"outcome", or_null(outcome)},          {"summary", or_null(summary)},
                               {"duration_seconds", or_null(duration)}, {"contact_id", or_null(contact_id)},
                               {"follow_up_email", or_null(follow_up)}};
        return post_for_nothing(runtime, client::route("/v1/crm/calls/{}/end", call_id), std::move(body));
      },
      arg<std::string>("call_id"), optional_arg<std::string>("outcome"), optional_arg<std::string>("summary"),
      optional_arg<std::int64_t>("duration_seconds"), optional_arg<std::string>("contact_id"),
      optional_arg<std::string>("follow_up_email"));
  commands.async(
      "crm_log_external_call",
      [&runtime](std::string contact_id, Text outcome, Text summary, Seconds duration, Text follow_up) {
        nlohmann::json body = {{"contact_id", std::move(contact_id)}, {"outcome", or_null(outcome)},
                               {"summary", or_null(summary)},          {"duration_seconds", or_null(duration)},
                               {"follow_up_email", or_null(follow_up)}};
        return post_for_nothing(runtime, "/v1/crm/integration/call-note", std::move(body));
      },
      arg<std::string>("contact_id"), optional_arg<std::string>("outcome"), optional_arg<std::string>("summary"),
      optional_arg<std::int64_t>("duration_seconds"), optional_arg<std::string>("follow_up_email"));
}

}  // namespace voro::crm
