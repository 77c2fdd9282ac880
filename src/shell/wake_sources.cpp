#include "shell/wake_sources.h"

#include <utility>

#include "ask/gateway.h"
#include "calls/wake_sources.h"
#include "client/voro_client.h"

namespace voro::shell {
namespace {

using calls::CalendarFetch;

constexpr std::uint32_t kCalendarHorizonDays = 7;

CalendarFetch fetch_ended(CalendarFetch::Status status, std::string error = {}) {
  CalendarFetch fetch;
  fetch.status = status;
  fetch.error = std::move(error);
  return fetch;
}

net::Task<CalendarFetch> fetch_calendar(ask::GatewayHandle& gateway, net::Runtime& runtime, std::int32_t tz_offset) {
  auto client = co_await gateway.client_for_request();
  if (!client) co_return fetch_ended(CalendarFetch::Status::NoClient);
  net::Deadline limit = runtime.deadline_after(client::kHomeCalendarTimeLimit);
  protocol::CalendarRequest request{tz_offset, kCalendarHorizonDays, std::nullopt};
  auto answer = co_await client->home_calendar(std::move(request), limit.token());
  if (!answer) {
    if (limit.expired()) co_return fetch_ended(CalendarFetch::Status::TimedOut);
    co_return fetch_ended(CalendarFetch::Status::Failed, answer.error().text());
  }
  if (!answer->connected) co_return fetch_ended(CalendarFetch::Status::NotConnected);
  CalendarFetch fetched = fetch_ended(CalendarFetch::Status::Connected);
  for (auto& event : answer->events) {
    fetched.events.push_back(
        {event.start_ms, event.end_ms, std::move(event.meeting_url), event.attendee_count});
  }
  co_return fetched;
}

}  // namespace

void start_prearm(net::Runtime& runtime, std::shared_ptr<calls::DetectorWake> wake, AsyncCalendarFetcher fetch) {
  runtime.spawn([&runtime, wake = std::move(wake), fetch = std::move(fetch)]() -> net::Task<void> {
    for (;;) {
      const std::int32_t tz_offset = calls::local_utc_offset_minutes(runtime.clock().wall_now());
      const CalendarFetch fetched = co_await fetch(tz_offset);
      const calls::CalendarFetcher answered = [&fetched](std::int32_t) { return fetched; };
      const auto pause = calls::run_prearm_pass(answered, *wake, runtime.clock());
      co_await runtime.sleep_for(pause);
    }
  });
}

AsyncCalendarFetcher gateway_calendar_fetcher(ipc::App& app, net::Runtime& runtime) {
  return [&app, &runtime](std::int32_t tz_offset) -> net::Task<CalendarFetch> {
    const auto gateway = app.states.get<ask::GatewayHandle>();
    if (!gateway) co_return fetch_ended(CalendarFetch::Status::NoGateway);
    co_return co_await fetch_calendar(*gateway, runtime, tz_offset);
  };
}

EngineStarter start_wake_sources_with(std::shared_ptr<platform::AppActivityWatcher> watcher, net::Runtime& runtime) {
  return [watcher = std::move(watcher), &runtime](ipc::App& app, const EngineWiring& wiring) {
    calls::start_app_launch_observer(wiring.wake, *watcher);
    start_prearm(runtime, wiring.wake, gateway_calendar_fetcher(app, runtime));
  };
}

}  // namespace voro::shell
