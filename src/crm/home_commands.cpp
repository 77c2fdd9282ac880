#include "crm/home_commands.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "act/provider_outcome.h"
#include "ask/gateway.h"
#include "base/atomic_file.h"
#include "base/base64.h"
#include "base/log.h"
#include "base/text.h"
#include "client/url_encode.h"
#include "crm/home_frame.h"
#include "net/oneshot.h"
#include "protocol/composio.h"
#include "protocol/email_sync.h"
#include "protocol/inbox_action.h"
#include "protocol/inbox_command_stack.h"
#include "protocol/inbox_summary.h"
#include "protocol/inbox_thread.h"
#include "protocol/morning_brief.h"
#include "protocol/pipeline_insights.h"

namespace voro::crm {
namespace {

using ask::GatewayHandle;
using client::Auth;
using client::VoroClient;
using net::CancelToken;
using Step = HomeFailure::Step;

template <class T>
using Answer = ipc::Task<Result<T, std::string>>;

constexpr std::string_view kReplyNotSent = "Reply couldn't be sent. Check Gmail and try again.";
constexpr std::string_view kDownloadFailed = "Couldn't download this attachment. Try again.";

// The frame's outcome as the web interface receives it.
template <class T>
Answer<T> answered(net::Task<HomeOutcome<T>> exchange) {
  auto outcome = co_await std::move(exchange);
  if (!outcome) co_return err(std::move(outcome.error().text));
  co_return std::move(*outcome);
}

template <class T>
auto get_from(std::string path) {
  return [path = std::move(path)](VoroClient& client, CancelToken cancel) {
    return client.get_json<T>(path, Auth::Bearer, std::move(cancel));
  };
}

template <class T, class B>
auto post_to(std::string path, B body) {
  return [path = std::move(path), body = std::move(body)](VoroClient& client, CancelToken cancel) {
    return client.post_json<T>(path, body, Auth::Bearer, std::move(cancel));
  };
}

// The commands without arguments whose request is fixed.
template <class T>
void fixed_get(ipc::Dispatcher& commands, net::Runtime& runtime, std::string_view name, std::string path) {
  commands.async(
      name,
      [&runtime, row = &home_row(name), path = std::move(path)](GatewayHandle& gateway) {
        return answered(home_exchange(runtime, gateway, *row, ClientLookup::Held, get_from<T>(path)));
      },
      ipc::state<GatewayHandle>("gateway"));
}

template <class T, class B>
void fixed_post(ipc::Dispatcher& commands, net::Runtime& runtime, std::string_view name, std::string path, B body) {
  commands.async(
      name,
      [&runtime, row = &home_row(name), path = std::move(path), body = std::move(body)](GatewayHandle& gateway) {
        return answered(home_exchange(runtime, gateway, *row, ClientLookup::Held, post_to<T>(path, body)));
      },
      ipc::state<GatewayHandle>("gateway"));
}

nlohmann::json list_or_null(const std::optional<std::vector<std::string>>& list) {
  if (!list || list->empty()) return nullptr;
  return *list;
}

Answer<std::string> send_reply(net::Runtime& runtime, GatewayHandle& gateway, std::string email_id, std::string body,
                               std::optional<std::vector<std::string>> to, std::optional<std::vector<std::string>> cc,
                               std::optional<std::vector<std::string>> bcc,
                               std::optional<std::vector<std::string>> attachment_tokens) {
  // A generic object keeps its keys in ascending order, as the service's action expects them.
  nlohmann::json params = {{"email_id", std::move(email_id)}, {"body", std::move(body)}, {"to", list_or_null(to)},
                           {"cc", list_or_null(cc)},          {"bcc", list_or_null(bcc)}};
  if (attachment_tokens && !attachment_tokens->empty()) params["attachment_tokens"] = std::move(*attachment_tokens);
  protocol::ComposioExecuteRequest request{"", "composio_gmail_reply", std::move(params)};

  auto exchange = home_exchange(runtime, gateway, home_row("home_send_reply"), ClientLookup::Held,
                                post_to<protocol::ComposioExecuteResponse>("/v1/composio/execute", std::move(request)));
  auto outcome = co_await std::move(exchange);
  if (!outcome) {
    if (outcome.error().step == Step::Exchange) {
      log::warn(kHomeLogTarget, "Gmail reply failed", {{"error", outcome.error().text}});
      co_return err(std::string(kReplyNotSent));
    }
    co_return err(std::move(outcome.error().text));
  }
  // The page discards the draft and its attachments once the reply counts as sent, so only a reply the service
  // reports as done or pending may count; a pending one answers words the page shows as pending, and goes out
  // without being sent again. A reply Gmail kept as a draft stays with the page, which says so.
  act::StepResult sent = act::judge_composio_answer("composio_gmail_reply", *outcome);
  switch (sent.outcome) {
    case act::ProviderOutcome::kFailed:
      log::warn(kHomeLogTarget, "Gmail reply failed", {{"error", sent.text}});
      co_return err(std::string(kReplyNotSent));
    case act::ProviderOutcome::kDraft:
      log::warn(kHomeLogTarget, "Gmail reply kept as a draft");
      co_return err(std::move(sent.text));
    case act::ProviderOutcome::kPending:
    case act::ProviderOutcome::kDone:
      break;
  }
  co_return std::move(sent.text);
}

protocol::InboxLoopActionRequest loop_action_request(std::string action, const std::optional<nlohmann::json>& payload) {
  protocol::InboxLoopActionRequest request{std::move(action), std::nullopt, std::nullopt};
  if (!payload || !payload->is_object()) return request;
  const auto text = [&](const char* key) -> std::optional<std::string> {
    const auto found = payload->find(key);
    if (found == payload->end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  request.snooze_until = text("snooze_until");
  request.contact_id = text("contact_id");
  return request;
}

std::int64_t elapsed_ms(const net::Runtime& runtime, std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(runtime.clock().now() - start).count();
}

Answer<protocol::InboxThreadResponse> inbox_thread(net::Runtime& runtime, GatewayHandle& gateway,
                                                   std::string loop_id) {
  const auto start = runtime.clock().now();
  log::info(kHomeLogTarget, "inbox_thread invoked", {{"loop_id", loop_id}});
  auto exchange = home_exchange(runtime, gateway, home_row("inbox_thread"), ClientLookup::Held,
                                get_from<protocol::InboxThreadResponse>(
                                    client::route("/v1/inbox/loops/{}/thread", loop_id)));
  auto outcome = co_await std::move(exchange);
  if (!outcome) {
    if (outcome.error().step != Step::TimedOut) {
      log::warn(kHomeLogTarget, "inbox_thread failed",
                {{"loop_id", loop_id}, {"error", outcome.error().text}, {"ms", elapsed_ms(runtime, start)}});
    }
    co_return err(std::move(outcome.error().text));
  }
  log::info(kHomeLogTarget, "inbox_thread resolved",
            {{"loop_id", loop_id}, {"messages", outcome->messages.size()}, {"ms", elapsed_ms(runtime, start)}});
  co_return std::move(*outcome);
}

Answer<protocol::DraftReplyResponse> inbox_draft_reply(net::Runtime& runtime, GatewayHandle& gateway,
                                                       std::string loop_id, std::optional<std::string> direction,
                                                       std::optional<std::string> partial_draft) {
  const auto start = runtime.clock().now();
  log::info(kHomeLogTarget, "inbox_draft_reply invoked", {{"loop_id", loop_id}});
  protocol::InboxDraftReplyRequest request{loop_id, std::move(direction), std::move(partial_draft)};
  auto exchange = home_exchange(runtime, gateway, home_row("inbox_draft_reply"), ClientLookup::Held,
                                post_to<protocol::DraftReplyResponse>("/v1/inbox/draft-reply", std::move(request)));
  auto outcome = co_await std::move(exchange);
  if (!outcome) {
    if (outcome.error().step != Step::TimedOut) {
      log::warn(kHomeLogTarget, "inbox_draft_reply failed",
                {{"loop_id", loop_id}, {"error", outcome.error().text}, {"ms", elapsed_ms(runtime, start)}});
    }
    co_return err(std::move(outcome.error().text));
  }
  log::info(kHomeLogTarget, "inbox_draft_reply resolved",
            {{"loop_id", loop_id}, {"body_len", outcome->body.size()}, {"ms", elapsed_ms(runtime, start)}});
  co_return std::move(*outcome);
}

Answer<protocol::InboxAskResponse> inbox_ask(net::Runtime& runtime, GatewayHandle& gateway, std::string loop_id,
                                             std::string question) {
  const auto start = runtime.clock().now();
  log::info(kHomeLogTarget, "inbox_ask invoked", {{"loop_id", loop_id}, {"question_chars", scalar_count(question)}});
  protocol::InboxAskRequest request{std::move(loop_id), std::move(question)};
  auto exchange = home_exchange(runtime, gateway, home_row("inbox_ask"), ClientLookup::Fresh,
                                post_to<protocol::InboxAskResponse>("/v1/inbox/ask", std::move(request)));
  auto outcome = co_await std::move(exchange);
  if (!outcome) {
    if (outcome.error().step != Step::TimedOut) {
      log::warn(kHomeLogTarget, "inbox_ask failed",
                {{"error", outcome.error().text}, {"ms", elapsed_ms(runtime, start)}});
    }
    co_return err(std::move(outcome.error().text));
  }
  log::info(kHomeLogTarget, "inbox_ask resolved",
            {{"answer_chars", scalar_count(outcome->content)}, {"ms", elapsed_ms(runtime, start)}});
  co_return std::move(*outcome);
}

net::Task<std::optional<std::filesystem::path>> choose_save_path(platform::FileDialog& files, std::string parent,
                                                                 std::string suggested) {
  using Choice = std::optional<std::filesystem::path>;
  auto [sender, receiver] = net::make_oneshot<Choice>();
  auto answer = std::make_shared<net::OneShotSender<Choice>>(std::move(sender));
  files.save_file(std::move(parent), std::move(suggested), [answer](Choice chosen) { (void)answer->try_send(std::move(chosen)); });
  auto chosen = co_await receiver.receive();
  if (!chosen) co_return std::nullopt;
  co_return std::move(*chosen);
}

Answer<std::string> download_attachment(net::Runtime& runtime, GatewayHandle& gateway, platform::FileDialog& files,
                                        std::string parent, protocol::InboxAttachmentDownloadRequest request) {
  // Only the exchange is timed: the client first, and the save panel may stay open as long as the user likes.
  auto lookup = gateway.client_for_request();
  auto client = co_await std::move(lookup);
  if (!client) co_return err(client.error().text());

  const HomeRow& row = home_row("inbox_download_attachment");
  std::optional<std::string> bytes;
  std::string filename;
  {
    const net::Deadline deadline = runtime.deadline_after(row.limit);
    std::string path = "/v1/inbox/attachment/download";
    auto exchange = client->post_json<protocol::InboxAttachmentDownloadResponse>(std::move(path), std::move(request),
                                                                                 Auth::Bearer, deadline.token());
    auto reply = co_await std::move(exchange);
    if (!reply) {
      if (deadline.expired()) co_return err(std::string(row.timeout_text));
      log::warn(kHomeLogTarget, "inbox attachment download failed", {{"error", reply.error().text()}});
      co_return err(std::string(kDownloadFailed));
    }
    bytes = base64_decode(reply->data_base64);
    filename = std::move(reply->filename);
  }  // the base64 text goes with the reply
  if (!bytes) co_return err(std::string("Attachment data was invalid."));

  auto choose = choose_save_path(files, std::move(parent), suggested_attachment_name(filename));
  auto chosen = co_await std::move(choose);
  if (!chosen) co_return err(std::string("Download cancelled"));

  // Written beside the chosen file and renamed over it: a failed write leaves a file being replaced as it was.
  auto write = [path = std::move(*chosen), content = std::move(*bytes)] {
    auto written = write_file_atomically(path, content);
    return written ? std::string() : written.error().message();
  };
  auto failure = co_await runtime.run_blocking(std::move(write));
  if (!failure.empty()) co_return err(fmt::format("Could not save {}: {}", filename, failure));
  co_return filename;
}

}  // namespace

std::string suggested_attachment_name(std::string_view filename) {
  const auto slash = filename.find_last_of('/');
  const std::string_view last = slash == std::string_view::npos ? filename : filename.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return "attachment";
  return std::string(last);
}

std::string command_stack_path(const std::optional<std::string>& segment, const std::optional<std::string>& cursor) {
  std::vector<std::string> parts;
  if (segment) parts.push_back("segment=" + client::percent_encode(*segment));
  if (cursor) parts.push_back("cursor=" + client::percent_encode(*cursor));
  std::string path = "/v1/inbox/command-stack";
  if (!parts.empty()) path += "?" + fmt::format("{}", fmt::join(parts, "&"));
  return path;
}

void register_home_commands(ipc::Dispatcher& commands, net::Runtime& runtime, platform::FileDialog& files) {
  const auto gateway_state = ipc::state<GatewayHandle>("gateway");
  const auto empty = nlohmann::json::object();

  // Home summaries and replies.
  fixed_post<protocol::InboxSummaryResponse>(commands, runtime, "home_inbox_summary", "/v1/home/inbox-summary",
                                             protocol::InboxSummaryRequest{});
  commands.async(
      "home_morning_brief",
      [&runtime](GatewayHandle& gateway, std::int32_t offset) {
        protocol::MorningBriefRequest request{offset};
        return answered(home_exchange(runtime, gateway, home_row("home_morning_brief"), ClientLookup::Held,
                                      post_to<protocol::MorningBriefResponse>("/v1/home/morning-brief", request)));
      },
      gateway_state, ipc::arg<std::int32_t>("tzOffsetMinutes"));
  commands.async(
      "home_draft_reply",
      [&runtime](GatewayHandle& gateway, std::string email_id, std::string direction) {
        protocol::DraftReplyRequest request{std::move(email_id), std::nullopt, std::move(direction)};
        return answered(home_exchange(runtime, gateway, home_row("home_draft_reply"), ClientLookup::Held,
                                      post_to<protocol::DraftReplyResponse>("/v1/home/draft-reply", request)));
      },
      gateway_state, ipc::arg<std::string>("emailId"), ipc::arg<std::string>("direction"));
  commands.async(
      "home_send_reply",
      [&runtime](GatewayHandle& gateway, std::string email_id, std::string body,
                 std::optional<std::vector<std::string>> to, std::optional<std::vector<std::string>> cc,
                 std::optional<std::vector<std::string>> bcc, std::optional<std::vector<std::string>> tokens) {
        return send_reply(runtime, gateway, std::move(email_id), std::move(body), std::move(to), std::move(cc),
                          std::move(bcc), std::move(tokens));
      },
      gateway_state, ipc::arg<std::string>("emailId"), ipc::arg<std::string>("body"),
      ipc::optional_arg<std::vector<std::string>>("to"), ipc::optional_arg<std::vector<std::string>>("cc"),
      ipc::optional_arg<std::vector<std::string>>("bcc"),
      ipc::optional_arg<std::vector<std::string>>("attachmentTokens"));

  // E-mail sync and insights.
  fixed_get<protocol::memory::EmailSyncStatusResponse>(commands, runtime, "email_sync_status", "/v1/email/sync-status");
  fixed_post<protocol::memory::EmailSyncStatusResponse>(commands, runtime, "email_sync_now", "/v1/email/sync-now",
                                                        empty);
  fixed_get<protocol::memory::PipelineInsightsResponse>(commands, runtime, "pipeline_insights",
                                                        "/v1/insights/pipeline");
  fixed_get<protocol::memory::RevivalInsightsResponse>(commands, runtime, "revival_insights", "/v1/insights/revival");

  // Inbox loops and the command stack.
  commands.async(
      "inbox_command_stack",
      [&runtime](GatewayHandle& gateway, std::optional<std::string> segment, std::optional<std::string> cursor) {
        return answered(home_exchange(runtime, gateway, home_row("inbox_command_stack"), ClientLookup::Held,
                                      get_from<protocol::InboxCommandStackResponse>(
                                          command_stack_path(segment, cursor))));
      },
      gateway_state, ipc::optional_arg<std::string>("segment"), ipc::optional_arg<std::string>("cursor"));
  fixed_get<std::vector<protocol::InboxLoopRow>>(commands, runtime, "inbox_needs_you", "/v1/inbox/needs-you");
  commands.async(
      "inbox_thread",
      [&runtime](GatewayHandle& gateway, std::string loop_id) {
        return inbox_thread(runtime, gateway, std::move(loop_id));
      },
      gateway_state, ipc::arg<std::string>("loopId"));
  fixed_post<protocol::InboxCommandStackResponse>(commands, runtime, "inbox_sync_now", "/v1/inbox/sync-now", empty);
  commands.async(
      "inbox_loop_action",
      [&runtime](GatewayHandle& gateway, std::string loop_id, std::string action,
                 std::optional<nlohmann::json> payload) {
        return answered(home_exchange(runtime, gateway, home_row("inbox_loop_action"), ClientLookup::Held,
                                      post_to<protocol::InboxLoopActionResponse>(
                                          client::route("/v1/inbox/loops/{}/action", loop_id),
                                          loop_action_request(std::move(action), payload))));
      },
      gateway_state, ipc::arg<std::string>("loopId"), ipc::arg<std::string>("action"),
      ipc::optional_arg<nlohmann::json>("payload"));
  commands.async(
      "inbox_mark_unread",
      [&runtime, empty](GatewayHandle& gateway, std::string loop_id) {
        return answered(home_exchange(runtime, gateway, home_row("inbox_mark_unread"), ClientLookup::Held,
                                      post_to<protocol::InboxMarkUnreadResponse>(
                                          client::route("/v1/inbox/loops/{}/mark-unread", loop_id), empty)));
      },
      gateway_state, ipc::arg<std::string>("loopId"));
  commands.async(
      "inbox_attention_mark_done",
      [&runtime](GatewayHandle& gateway, std::string decision_id) {
        return answered(home_exchange(runtime, gateway, home_row("inbox_attention_mark_done"), ClientLookup::Held,
                                      post_to<protocol::AttentionMarkDoneResponse>(
                                          client::route("/v1/inbox/attention/{}/mark-done", decision_id),
                                          protocol::AttentionMarkDoneRequest{})));
      },
      gateway_state, ipc::arg<std::string>("decisionId"));

  // Drafting, questions and attachments.
  commands.async(
      "inbox_draft_reply",
      [&runtime](GatewayHandle& gateway, std::string loop_id, std::optional<std::string> direction,
                 std::optional<std::string> partial_draft) {
        return inbox_draft_reply(runtime, gateway, std::move(loop_id), std::move(direction), std::move(partial_draft));
      },
      gateway_state, ipc::arg<std::string>("loopId"), ipc::optional_arg<std::string>("direction"),
      ipc::optional_arg<std::string>("partialDraft"));
  commands.async(
      "inbox_ask",
      [&runtime](GatewayHandle& gateway, std::string loop_id, std::string question) {
        return inbox_ask(runtime, gateway, std::move(loop_id), std::move(question));
      },
      gateway_state, ipc::arg<std::string>("loopId"), ipc::arg<std::string>("question"));
  commands.async(
      "inbox_download_attachment",
      [&runtime, &files](GatewayHandle& gateway, std::string loop_id, std::string message_id, std::string attachment_id,
                         const ipc::CallingWindow& window) {
        return download_attachment(runtime, gateway, files, window.label,
                                   {std::move(loop_id), std::move(message_id), std::move(attachment_id)});
      },
      gateway_state, ipc::arg<std::string>("loopId"), ipc::arg<std::string>("gmailMessageId"),
      ipc::arg<std::string>("attachmentId"), ipc::calling_window());
}

}  // namespace voro::crm
