#include "act/calendar_commands.h"

#include <chrono>
#include <utility>
#include <vector>

#include "base/text.h"
#include "client/voro_client.h"
#include "scheduling/reference_time.h"
#include "services/permissions.h"

namespace voro::act {
namespace {

// The scan is waited for without a limit of ours, as the calendar may be slow to answer; the runner needs one.
constexpr std::chrono::hours kScanRunLimit{24};

net::Task<CalendarCallSignals> current_calendar_call_signals(net::Runtime& runtime, ask::GatewayHandle& gateway,
                                                             platform::ScriptRunner& scripts,
                                                             std::optional<std::string> meeting_url) {
  auto matching = google_calendar_signals(runtime, gateway, meeting_url);
  auto matched = co_await std::move(matching);
  if (matched) co_return std::move(*matched);
  auto scan = [&scripts, meeting_url] {
    if (!services::calendar_granted(scripts)) return CalendarCallSignals{};
    return eventkit_calendar_signals(scripts, meeting_url);
  };
  co_return co_await runtime.run_blocking(std::move(scan));
}

}  // namespace

net::Task<std::optional<CalendarCallSignals>> google_calendar_signals(net::Runtime& runtime,
                                                                      ask::GatewayHandle& gateway,
                                                                      std::optional<std::string> meeting_url) {
  const net::Deadline deadline = runtime.deadline_after(client::kCallCalendarSignalsTimeLimit);
  auto lookup = gateway.client_for_request();
  auto client = co_await std::move(lookup);
  if (!client || deadline.expired()) co_return std::nullopt;
  protocol::CallCalendarSignalsRequest request;
  if (meeting_url && !trim(*meeting_url).empty()) request.meeting_url = std::string(trim(*meeting_url));
  request.tz_offset_minutes = scheduling::current_reference_time(runtime.clock()).offset_minutes;
  auto asking = client->call_calendar_signals(std::move(request), deadline.token());
  auto answer = co_await std::move(asking);
  if (!answer || !answer->matched || !answer->event) co_return std::nullopt;
  co_return signals_from_event(*answer->event);
}

CalendarCallSignals eventkit_calendar_signals(platform::ScriptRunner& scripts,
                                              const std::optional<std::string>& meeting_url) {
  const std::vector<std::string> args = {"-l", "JavaScript", "-e", std::string(kCalendarScanScript)};
  auto ran = scripts.run("osascript", args, kScanRunLimit);
  if (!ran || ran->exit_status != 0) return {};
  const std::optional<std::string_view> wanted =
      meeting_url ? std::optional<std::string_view>(*meeting_url) : std::nullopt;
  return signals_from_calendar_scan(ran->standard_output, wanted);
}

void register_calendar_commands(ipc::Dispatcher& commands, net::Runtime& runtime, platform::ScriptRunner& scripts) {
  commands.async(
      "current_calendar_call_signals",
      [&runtime, &scripts](ask::GatewayHandle& gateway, std::optional<std::string> meeting_url) {
        return current_calendar_call_signals(runtime, gateway, scripts, std::move(meeting_url));
      },
      ipc::state<ask::GatewayHandle>("gateway"), ipc::optional_arg<std::string>("meetingUrl"));
  commands.sync(
      "open_calendar_followup",
      [](ipc::App& app, const std::string& url) -> Result<void, std::string> {
        const auto link = calendar_followup_url(url);
        if (!link) return err(std::string(kNotCalendarLinkText));
        const auto desktop = app.desktop.get();
        if (!desktop) return err(std::string("no desktop session"));
        return desktop->open_url(*link);
      },
      ipc::app_handle(), ipc::arg<std::string>("url"));
}

}  // namespace voro::act
