#pragma once
// The home module's frame: every home, e-mail sync, insight and inbox command sends exactly one request through
// a copy of the ask gateway's client, under a time limit of its own that covers obtaining the client and the
// exchange. When the limit passes first the exchange is abandoned (its late reply is never read) and the call
// answers the command's time-out sentence; otherwise the decoded record or the client error's text.
//
//   auto answer = co_await home_exchange(runtime, gateway, home_row("inbox_thread"), ClientLookup::Held,
//                                        [&](client::VoroClient& c, net::CancelToken cancel) { ... });
//   if (!answer) co_return err(std::move(answer.error().text));

#include <algorithm>
#include <array>
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "ask/gateway.h"
#include "base/result.h"
#include "client/client_error.h"
#include "client/voro_client.h"
#include "net/cancel.h"
#include "net/runtime.h"

namespace voro::crm {

inline constexpr std::string_view kHomeLogTarget = "voro_desktop_lib::home";

// A command's time limit and the sentence it answers when the limit passes first.
struct HomeRow {
  std::string_view command;
  std::chrono::seconds limit;
  std::string_view timeout_text;
};

inline constexpr std::array kHomeRows = std::to_array<HomeRow>({
    {"home_inbox_summary", std::chrono::seconds(45),
     "Inbox summary timed out. Check that the Voro service is running and Gmail is connected in Agents."},
    {"home_morning_brief", std::chrono::seconds(30),
     "Morning brief timed out. Check that the Voro service is running."},
    {"home_draft_reply", std::chrono::seconds(45), "Drafting the reply timed out. Try again in a moment."},
    {"home_send_reply", std::chrono::seconds(45), "Sending the reply timed out. Try again in a moment."},
    {"email_sync_status", std::chrono::seconds(30),
     "Email sync status timed out. Check that the Voro service is running and Gmail is connected."},
    {"email_sync_now", std::chrono::seconds(30), "Email sync timed out. Try again in a moment."},
    {"pipeline_insights", std::chrono::seconds(30),
     "Pipeline insights timed out. Check that the Voro service is running."},
    {"revival_insights", std::chrono::seconds(30),
     "Revival insights timed out. Check that the Voro service is running."},
    {"inbox_command_stack", std::chrono::seconds(15), "Inbox command stack timed out."},
    {"inbox_needs_you", std::chrono::seconds(15), "Inbox needs-you timed out."},
    {"inbox_thread", std::chrono::seconds(15), "Reading the thread timed out. Try again in a moment."},
    {"inbox_sync_now", std::chrono::seconds(60), "Inbox sync timed out."},
    {"inbox_loop_action", std::chrono::seconds(15), "Inbox action timed out."},
    {"inbox_mark_unread", std::chrono::seconds(15), "Marking this email unread timed out."},
    {"inbox_attention_mark_done", std::chrono::seconds(15), "Marking this email done timed out."},
    // The draft shares the thread's sentence: both read the thread first.
    {"inbox_draft_reply", std::chrono::seconds(45), "Reading the thread timed out. Try again in a moment."},
    {"inbox_ask", std::chrono::seconds(45), "Asking about this email timed out. Try again."},
    {"inbox_download_attachment", std::chrono::seconds(45), "Downloading the attachment timed out."},
});

// The row of `command`; a name without a row is a programming error, found at registration.
constexpr const HomeRow& home_row(std::string_view command) {
  const auto* row = std::find_if(kHomeRows.begin(), kHomeRows.end(),
                                 [command](const HomeRow& r) { return r.command == command; });
  if (row == kHomeRows.end()) throw std::logic_error("no home row for " + std::string(command));
  return *row;
}

// How a command obtains its client: the held one, or one whose session was renewed first when about to expire.
enum class ClientLookup : unsigned char { Held, Fresh };

// Where a call failed, so commands that log or reword their failures can tell the cases apart.
struct HomeFailure {
  enum class Step : unsigned char { Client, Exchange, TimedOut };
  Step step;
  std::string text;  // the client error's display text, or the row's time-out sentence
};

template <class T>
using HomeOutcome = Result<T, HomeFailure>;

namespace detail {
template <class R>
struct ExchangeValue;
template <class T>
struct ExchangeValue<net::Task<Result<T, client::ClientError>>> {
  using type = T;
};
}  // namespace detail

// `send(client, cancel)` makes the one exchange's task; the client lives in this frame until the task ends.
template <class Send, class T = typename detail::ExchangeValue<
                          std::invoke_result_t<Send&, client::VoroClient&, net::CancelToken>>::type>
net::Task<HomeOutcome<T>> home_exchange(net::Runtime& runtime, ask::GatewayHandle& gateway, const HomeRow& row,
                                        ClientLookup lookup, Send send) {
  const net::Deadline deadline = runtime.deadline_after(row.limit);
  auto obtain = lookup == ClientLookup::Fresh ? gateway.client_for_request_fresh() : gateway.client_for_request();
  auto client = co_await std::move(obtain);
  if (deadline.expired()) co_return err(HomeFailure{HomeFailure::Step::TimedOut, std::string(row.timeout_text)});
  if (!client) co_return err(HomeFailure{HomeFailure::Step::Client, client.error().text()});
  auto exchange = send(*client, deadline.token());
  auto answer = co_await std::move(exchange);
  if (answer) co_return std::move(*answer);
  if (deadline.expired()) co_return err(HomeFailure{HomeFailure::Step::TimedOut, std::string(row.timeout_text)});
  co_return err(HomeFailure{HomeFailure::Step::Exchange, answer.error().text()});
}

}  // namespace voro::crm
