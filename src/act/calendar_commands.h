#pragma once
// `current_calendar_call_signals` (the service's match first, then this computer's calendars when access is
// granted; never fails) and `open_calendar_followup`.

#include <optional>
#include <string>

#include "act/calendar_call_signals.h"
#include "ask/gateway.h"
#include "ipc/dispatcher.h"
#include "net/runtime.h"
#include "platform/script_runner.h"

namespace voro::act {

// The local calendar scan: every event from 30 minutes before to 30 minutes after now, one line each.
inline constexpr std::string_view kCalendarScanScript =
    "ObjC.import('EventKit'); ObjC.import('Foundation');"
    "function t(v){ if (v === undefined || v === null) return ''; try { return String(ObjC.unwrap(v)); } catch (e) "
    "{ return ''; } }"
    "function clean(v){ return t(v).replace(/[\\t\\n\\r]/g, ' '); }"
    "function run(){ var store = $.EKEventStore.alloc.init;"
    " var s = Number($.EKEventStore.authorizationStatusForEntityType(0)); if (s !== 3 && s !== 4) return '';"
    " var now = Date.now(); var from = $.NSDate.dateWithTimeIntervalSince1970((now - 30 * 60000) / 1000);"
    " var to = $.NSDate.dateWithTimeIntervalSince1970((now + 30 * 60000) / 1000);"
    " var events = store.eventsMatchingPredicate(store.predicateForEventsWithStartDateEndDateCalendars(from, to, "
    "$()));"
    " var rows = []; for (var i = 0; i < events.count; i++) { var e = events.objectAtIndex(i); var link = '';"
    " try { link = t(e.URL.absoluteString); } catch (x) {} var addresses = [];"
    " try { var people = e.attendees; for (var k = 0; people && k < people.count; k++) {"
    " var u = t(people.objectAtIndex(k).URL.absoluteString); if (u.toLowerCase().indexOf('mailto:') === 0) "
    "addresses.push(u.substring(7)); } } catch (x) {}"
    " rows.push([t(e.calendarItemIdentifier), clean(e.title), link, clean(e.location), addresses.join(',')]"
    ".join('\\t')); }"
    " return rows.join('\\n'); }";

// The service's match for the call, within its 8 s; none for no match and for every failure.
net::Task<std::optional<CalendarCallSignals>> google_calendar_signals(net::Runtime& runtime,
                                                                      ask::GatewayHandle& gateway,
                                                                      std::optional<std::string> meeting_url);

// Blocking: runs the scan script; the empty record when it cannot run or fails.
CalendarCallSignals eventkit_calendar_signals(platform::ScriptRunner& scripts,
                                              const std::optional<std::string>& meeting_url);

void register_calendar_commands(ipc::Dispatcher& commands, net::Runtime& runtime, platform::ScriptRunner& scripts);

}  // namespace voro::act
