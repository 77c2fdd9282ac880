#include "ask/draft_reply_command.h"

#include <utility>

#include "actions/typing.h"
#include "ask/ask.h"
#include "ask/vision.h"
#include "base/log.h"
#include "base/text.h"
#include "context/capture_host.h"
#include "dictation/focus.h"
#include "notch/panel.h"
#include "protocol/json/record.h"

namespace voro::ask {
namespace {

using protocol::wiki_draft::ThreadDraftReplyRequest;
using protocol::wiki_draft::ThreadDraftReplyResponse;

constexpr std::string_view kDraftReplyCommandLogTarget = "voro_desktop_lib::draft_reply";

// What the blocking steps found: the request, where the draft goes and the field it would be pasted into.
struct PreparedDraft {
  ThreadDraftReplyRequest request;
  bool use_notch = true;
  std::string focus_signature;
};

// A failure to reach the pages is not the draft's failure.
void emit_step(ipc::App& app, const DraftReplyEvent& event) {
  (void)app.events->emit(kDraftReplyEvent, protocol::json::to_raw(event));
}

// Posted without waiting: the notch may open after the probe has run, and whether it opens changes nothing here.
void open_draft_view(ipc::App& app) {
  if (const auto desktop = app.desktop.get()) {
    desktop->run_on_main([&app] { (void)notch::expand_to_tier(app, notch::NotchTier::kLarge, false); });
  }
}

DraftReplyEvent final_event(const DraftFetchResult& result, std::string delivery) {
  DraftReplyEvent event;
  event.body = result.body;
  event.sources = result.sources;
  event.contact_hint = result.contact_hint;
  event.contact_id = result.contact_id;
  event.delivery = std::move(delivery);
  event.wiki_suggestions = result.wiki_suggestions;
  return event;
}

// The window in front is captured now, so the context is what the user is looking at; what the capture gives (a
// record, nothing, an error) is read back through the history, if at all.
void capture_foreground_context(ipc::App& app, context::ContextEngine& engine) {
  if (const auto front = context::frontmost_foreground_app(app)) (void)engine.capture_now(*front);
}

// The thread's context by the first rule that yields one, and whether the caller named the e-mail thread.
Result<std::pair<protocol::RequestContext, bool>, std::string> thread_context(ipc::App& app,
                                                                              context::ContextEngine& engine,
                                                                              const DraftReplyArgs& args) {
  if (args.steer_contact_email || args.steer_thread_subject) {
    return std::pair{
        synthetic_email_context(args.steer_contact_name, args.steer_contact_email, args.steer_thread_subject), true};
  }
  if (auto newest = build_context(engine)) return std::pair{std::move(*newest), false};
  if (const auto front = context::frontmost_foreground_app(app)) {
    return std::pair{protocol::RequestContext{front->app_name, front->window_title, std::nullopt, std::nullopt}, false};
  }
  if (args.force_notch.value_or(false) && args.direction) {
    return std::pair{
        synthetic_email_context(args.steer_contact_name, args.steer_contact_email, args.steer_thread_subject), false};
  }
  return err(std::string(kNoThreadContext));
}

// Everything before the request; blocks (the probe reads other applications, the capture may run OCR, the
// screenshot grabs the screen).
Result<PreparedDraft, std::string> prepare_draft(ipc::App& app, context::ContextEngine& engine,
                                                 VisionCaptureHandle& vision, const DraftReplyArgs& args) {
  dictation::FocusedFieldProbe field;
  if (args.force_notch.value_or(false)) {
    field.field_text = args.partial_draft;
  } else if (const auto focus = app.states.get<dictation::FocusProbe>()) {
    field = focus->probe_focused_field();
  }
  PreparedDraft prepared;
  prepared.use_notch = field.use_notch;
  prepared.focus_signature = std::move(field.focus_signature);
  // A blank draft given by the caller means none, and the field's text does not stand in for it.
  const auto& partial = args.partial_draft ? args.partial_draft : field.field_text;
  if (partial && !trim(*partial).empty()) prepared.request.partial_draft = *partial;

  capture_foreground_context(app, engine);
  auto context = thread_context(app, engine, args);
  if (!context) return err(std::move(context.error()));
  auto& [thread, steered] = *context;
  prepared.request.context_history = build_context_history(engine);
  // A thread the caller named need not be on screen.
  if (!steered) {
    if (const auto screen = app.states.get<platform::ScreenCapture>()) {
      prepared.request.vision = capture_vision_payload(vision, *screen);
    }
  }
  prepared.request.surface_hint = infer_surface_hint(thread);
  prepared.request.thread_context = std::move(thread);
  prepared.request.direction = args.direction;
  return prepared;
}

// The probe ran seconds ago; the user may have moved to another field or conversation since. The draft is pasted
// only into the field that was probed.
bool paste_into_probed_field(ipc::App& app, const std::string& probed_signature, const std::string& body) {
  const auto focus = app.states.get<dictation::FocusProbe>();
  const auto input = app.states.get<actions::InputPorts>();
  if (!focus || !input) return false;
  const auto fields = focus->read_focused_fields();
  if (probed_signature.empty() || !fields || dictation::focus_signature(*fields) != probed_signature) {
    log::info(kDraftReplyCommandLogTarget, "focused field changed since the probe — notch fallback");
    return false;
  }
  if (auto pasted = actions::paste_preserving_clipboard(*input, body); !pasted) {
    log::warn(kDraftReplyCommandLogTarget, "inline paste failed — notch fallback",
              {{"paste_error", pasted.error().text()}});
    return false;
  }
  return true;
}

net::Task<Result<DraftFetchResult, std::string>> request_draft(GatewayHandle& gateway,
                                                               ThreadDraftReplyRequest request) {
  auto response = co_await fetch_draft_response(gateway, std::move(request));
  if (!response) co_return err(std::move(response.error()));
  co_return map_draft_response(*response);
}

Result<DraftReplyEvent, std::string> fail(ipc::App& app, platform::PermissionPlatform& permissions, std::string error) {
  DraftFetchResult nothing;
  nothing.sources = screen_only_sources();
  (void)deliver_notch_fallback(app, permissions, nothing, error);
  return err(std::move(error));
}

}  // namespace

net::Task<Result<ThreadDraftReplyResponse, std::string>> fetch_draft_response(GatewayHandle& gateway,
                                                                             ThreadDraftReplyRequest request) {
  auto client = co_await gateway.client_for_request_fresh();
  if (!client) co_return err(client.error().text());
  auto answer = co_await client->post_json<ThreadDraftReplyResponse>(std::string(kDraftReplyPath), std::move(request),
                                                                     client::Auth::Bearer);
  if (!answer) co_return err(answer.error().text());
  co_return std::move(*answer);
}

DraftReplyEvent deliver_notch_fallback(ipc::App& app, platform::PermissionPlatform& permissions,
                                       const DraftFetchResult& result, std::optional<std::string> error) {
  const bool trusted = permissions.accessibility_trusted();
  const bool screen = permissions.screen_capture_granted();
  DraftReplyEvent event = final_event(result, "notch");
  event.error = std::move(error);
  if (!(trusted && screen) && take_permission_prompt_turn()) {
    event.permission_prompt = DraftPermissionPrompt{!trusted, !screen};
  }
  emit_step(app, event);
  open_draft_view(app);
  return event;
}

net::Task<Result<DraftReplyEvent, std::string>> run_draft_reply(ipc::App& app, DraftReplyPorts ports,
                                                                GatewayHandle& gateway,
                                                                std::shared_ptr<context::ContextEngine> engine,
                                                                VisionCaptureHandle& vision, DraftReplyArgs args) {
  emit_step(app, DraftReplyEvent::loading_event());
  open_draft_view(app);
  auto prepared = co_await ports.runtime.run_blocking([&] { return prepare_draft(app, *engine, vision, args); });
  if (!prepared) co_return fail(app, ports.permissions, std::move(prepared.error()));
  auto drafted = co_await request_draft(gateway, std::move(prepared->request));
  if (!drafted) co_return fail(app, ports.permissions, std::move(drafted.error()));
  if (!prepared->use_notch) {
    const bool pasted = co_await ports.runtime.run_blocking(
        [&] { return paste_into_probed_field(app, prepared->focus_signature, drafted->body); });
    if (!pasted) co_return deliver_notch_fallback(app, ports.permissions, *drafted, std::nullopt);
  }
  DraftReplyEvent event = final_event(*drafted, prepared->use_notch ? "notch" : "inline");
  emit_step(app, event);
  co_return event;
}

}  // namespace voro::ask
