#include "act/act_handle.h"

#include <algorithm>
#include <array>

#include "base/random.h"
#include "base/text.h"
#include "context/act_screenshot.h"
#include "context/engine.h"

namespace voro::act {
namespace {

constexpr std::size_t kMostTextForVision = 200;

constexpr std::array<std::string_view, 4> kConfirmedOnceActions{
    "composio_gmail_send", "composio_gmail_reply", "composio_drive_attach_to_gmail", "composio_calendar_create_event"};

void assign_confirmation_ids(protocol::ActionPlan& plan) {
  for (protocol::ActionStep& step : plan.steps) {
    if (!step.params.is_object() ||
        std::find(kConfirmedOnceActions.begin(), kConfirmedOnceActions.end(), step.action) ==
            kConfirmedOnceActions.end()) {
      continue;
    }
    const auto found = step.params.find("confirmation_id");
    if (found != step.params.end() && found->is_string() && !trim(found->get<std::string>()).empty()) continue;
    step.params["confirmation_id"] = "confirm:" + new_uuid_v4();
  }
}

}  // namespace

bool ActHandle::store_pending_if_current(std::uint64_t expected, protocol::ActionPlan plan, std::string summary,
                                         PendingOrigin origin) {
  const std::lock_guard lock(mutex_);
  if (generation_.load() != expected) return false;
  assign_confirmation_ids(plan);
  pending_ = PendingAct{std::move(plan), std::move(summary), origin};
  return true;
}

TakenAct ActHandle::take_pending() {
  const std::lock_guard lock(mutex_);
  TakenAct taken{generation_.load(), std::move(pending_)};
  pending_.reset();
  return taken;
}

bool ActHandle::restore_pending_if_current(std::uint64_t generation, PendingAct pending) {
  const std::lock_guard lock(mutex_);
  if (generation_.load() != generation || pending_) return false;
  pending_ = std::move(pending);
  return true;
}

void ActHandle::clear_pending() {
  const std::lock_guard lock(mutex_);
  generation_.fetch_add(1);
  pending_.reset();
}

std::optional<protocol::RequestContext> ActHandle::build_context(context::ContextEngine& engine) {
  auto latest = engine.latest();
  if (!latest || !*latest) return std::nullopt;
  context::CaptureRecord& record = **latest;
  return protocol::RequestContext{std::move(record.app_name), std::move(record.window_title),
                                  std::move(record.a11y_text), std::move(record.id)};
}

std::optional<protocol::VisionPayload> ActHandle::capture_vision(context::ContextEngine& engine,
                                                                 platform::ScreenCapture& screen) {
  const auto latest = engine.latest();
  if (!latest || !*latest) return std::nullopt;
  if ((*latest)->a11y_text && (*latest)->a11y_text->size() > kMostTextForVision) return std::nullopt;
  auto picture = context::capture_screen_base64(screen);
  if (!picture || picture->empty()) return std::nullopt;
  return protocol::VisionPayload{std::move(*picture), "image/jpeg"};
}

}  // namespace voro::act
