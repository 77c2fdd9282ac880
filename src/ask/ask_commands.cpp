#include "ask/ask_commands.h"

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ask/ask.h"
#include "ask/draft_reply_command.h"
#include "ask/gateway.h"
#include "ask/transcribe.h"
#include "ask/vision.h"
#include "client/voro_client.h"
#include "context/capture_host.h"
#include "dictation/flow.h"

namespace voro::ask {
namespace {

using History = std::optional<std::vector<AskConversationTurn>>;
using AskAnswer = Result<AskResponse, AskCommandError>;

Result<std::string, std::string> flow_hold(const GatewayHandle& gateway) {
  const auto audio = std::as_bytes(std::span(dictation::kFlowHoldAudio));
  auto text = gateway.flow().run(audio);
  if (!text) return err(text.error().text());
  return std::move(*text);
}

// The screen's context for a question: the newest useful capture, else the application in front; the capture
// history; and a screenshot unless the context rules it out.
AskRequest screen_request(ipc::App& app, context::ContextEngine& engine, VisionCaptureHandle& vision) {
  AskRequest request;
  request.context = build_context(engine);
  request.context_history = build_context_history(engine);
  if (!request.context) {
    if (auto front = context::frontmost_foreground_app(app)) {
      request.context = protocol::RequestContext{front->app_name, front->window_title, std::nullopt, std::nullopt};
    }
  }
  if (const auto screen = app.states.get<platform::ScreenCapture>()) {
    request.vision = capture_ask_vision(vision, *screen, request.context);
  }
  return request;
}

// The application and its gateway live as long as the process; the request is the coroutine's own.
net::Task<AskAnswer> ask(ipc::App& app, GatewayHandle& gateway, net::Runtime& runtime, AskRequest request) {
  auto answer = co_await complete_ask(app, gateway, runtime, std::move(request), client::kCompleteTimeLimit);
  co_return answer;
}

net::Task<Result<std::string, std::string>> transcribe_text(ipc::App& app, GatewayHandle& gateway,
                                                            net::Runtime& runtime, std::string audio) {
  auto answer = co_await transcribe_audio(app, gateway, runtime, std::move(audio));
  if (!answer) co_return err(std::move(answer.error()));
  co_return std::move(answer->text);
}

net::Task<Result<protocol::TranscribeResponse, std::string>> transcribe_with_path(ipc::App& app,
                                                                                 GatewayHandle& gateway,
                                                                                 net::Runtime& runtime,
                                                                                 std::string audio) {
  auto answer = co_await transcribe_audio(app, gateway, runtime, std::move(audio));
  co_return answer;
}

}  // namespace

void register_ask_commands(ipc::Dispatcher& commands, net::Runtime& runtime, platform::PermissionPlatform& permissions) {
  commands.sync("voro_flow_hold", flow_hold, ipc::state<GatewayHandle>("gateway"));
  // The handlers gather what the request needs and hand the coroutine its own copy: a handler's arguments do not
  // live past its first suspension.
  commands.async(
      "voro_ask",
      [&runtime](const std::string& question, const History& history, GatewayHandle& gateway,
                 context::ContextHandle& context, VisionCaptureHandle& vision, ipc::App& app) {
        AskRequest request = screen_request(app, *context.engine, vision);
        request.messages = build_ask_messages(history, question);
        return ask(app, gateway, runtime, std::move(request));
      },
      ipc::arg<std::string>("question"), ipc::optional_arg<std::vector<AskConversationTurn>>("history"),
      ipc::state<GatewayHandle>("gateway"), ipc::state<context::ContextHandle>("context"),
      ipc::state<VisionCaptureHandle>("vision"), ipc::app_handle());
  commands.async(
      "voro_ask_crm",
      [&runtime](const std::string& question, const History& history, GatewayHandle& gateway, ipc::App& app) {
        AskRequest request;
        request.messages = build_ask_messages(history, question);
        request.crm = true;
        return ask(app, gateway, runtime, std::move(request));
      },
      ipc::arg<std::string>("question"), ipc::optional_arg<std::vector<AskConversationTurn>>("history"),
      ipc::state<GatewayHandle>("gateway"), ipc::app_handle());
  using Text = std::optional<std::string>;
  commands.async(
      "voro_draft_reply",
      [&runtime, &permissions](const Text& partial_draft, const Text& direction, std::optional<bool> force_notch,
                               const Text& contact_name, const Text& contact_email, const Text& thread_subject,
                               GatewayHandle& gateway, context::ContextHandle& context, VisionCaptureHandle& vision,
                               ipc::App& app) {
        return run_draft_reply(
            app, {runtime, permissions}, gateway, context.engine, vision,
            DraftReplyArgs{partial_draft, direction, force_notch, contact_name, contact_email, thread_subject});
      },
      ipc::optional_arg<std::string>("partialDraft"), ipc::optional_arg<std::string>("direction"),
      ipc::optional_arg<bool>("forceNotch"), ipc::optional_arg<std::string>("steerContactName"),
      ipc::optional_arg<std::string>("steerContactEmail"), ipc::optional_arg<std::string>("steerThreadSubject"),
      ipc::state<GatewayHandle>("gateway"), ipc::state<context::ContextHandle>("context"),
      ipc::state<VisionCaptureHandle>("vision"), ipc::app_handle());
  commands.async(
      "voro_transcribe",
      [&runtime](const std::string& audio, GatewayHandle& gateway, ipc::App& app) {
        return transcribe_text(app, gateway, runtime, audio);
      },
      ipc::arg<std::string>("audioBase64"), ipc::state<GatewayHandle>("gateway"), ipc::app_handle());
  commands.async(
      "voro_transcribe_dictation",
      [&runtime](const std::string& audio, GatewayHandle& gateway, ipc::App& app) {
        return transcribe_with_path(app, gateway, runtime, audio);
      },
      ipc::arg<std::string>("audioBase64"), ipc::state<GatewayHandle>("gateway"), ipc::app_handle());
}

}  // namespace voro::ask
