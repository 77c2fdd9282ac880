#include "act/provider_outcome.h"

#include <algorithm>
#include <optional>

#include "act/provider_results.h"
#include "base/text.h"
#include "net/redact.h"

namespace voro::act {
namespace {

// Status words, as written after `status_word` made them lower case with '_' between their words.
constexpr std::array<std::string_view, 12> kDoneStatuses = {"ok",        "success",  "succeeded", "successful",
                                                          "completed", "complete", "done",      "sent",
                                                          "created",   "updated",  "deleted",   "delivered"};
constexpr std::array<std::string_view, 10> kPendingStatuses = {"queued",  "enqueued",  "pending",  "in_progress",
                                                               "processing", "sending", "retrying", "deferred",
                                                               "waiting",  "in_flight"};
// A status holding one of these words failed ("partial_failure", "request_error", "Rejected").
constexpr std::array<std::string_view, 20> kFailureWords = {
    "fail",    "failed",   "failure", "failing",  "error",       "errored",   "rejected",
    "declined", "denied",  "cancelled", "canceled", "aborted",   "timeout",   "expired",
    "invalid", "unauthorized", "forbidden", "bounced", "refused", "unsent"};
constexpr std::array<std::string_view, 2> kFailureStatuses = {"timed_out", "not_sent"};

// Where an error object keeps its sentence.
constexpr std::array<std::string_view, 4> kErrorTextKeys = {"message", "error", "detail", "description"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

enum class StatusWord { kAbsent, kDone, kPending, kFailed, kUnknown };

// The status in lower case, every run of other characters than letters and digits one '_', none at either end:
// "In Progress", "in-progress" and "IN_PROGRESS " read alike.
std::string status_word(std::string_view status) {
  std::string word;
  for (const char c : ascii_lower(status)) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (letter) {
      word.push_back(c);
    } else if (!word.empty() && word.back() != '_') {
      word.push_back('_');
    }
  }
  if (!word.empty() && word.back() == '_') word.pop_back();
  return word;
}

StatusWord read_status(std::string_view status) {
  const std::string word = status_word(status);
  if (word.empty()) return StatusWord::kAbsent;
  if (listed(kFailureStatuses, word)) return StatusWord::kFailed;
  for (std::size_t start = 0; start <= word.size();) {
    const std::size_t end = std::min(word.find('_', start), word.size());
    if (listed(kFailureWords, std::string_view(word).substr(start, end - start))) return StatusWord::kFailed;
    start = end + 1;
  }
  if (listed(kDoneStatuses, word)) return StatusWord::kDone;
  if (listed(kPendingStatuses, word)) return StatusWord::kPending;
  return StatusWord::kUnknown;
}

// What an `error` value says, or none when it says nothing (null, false, 0, a blank text, an empty object or list).
std::optional<std::string> error_text(const nlohmann::json& error) {
  if (error.is_null() || (error.is_boolean() && !error.get<bool>())) return std::nullopt;
  if (error.is_string()) {
    const std::string_view text = trim(error.get_ref<const std::string&>());
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
  }
  if (error.is_number()) return error == 0 ? std::nullopt : std::optional<std::string>(error.dump());
  if (error.empty()) return std::nullopt;
  if (error.is_object()) {
    for (const std::string_view key : kErrorTextKeys) {
      const auto found = error.find(key);
      if (found == error.end()) continue;
      if (auto text = error_text(*found); text && found->is_string()) return text;
    }
  }
  return error.is_boolean() ? std::string() : error.dump();
}

// What a list of `errors` says: its first entry that says anything. One error in place of the list reads as one.
std::optional<std::string> errors_text(const nlohmann::json& errors) {
  if (!errors.is_array()) return error_text(errors);
  for (const nlohmann::json& entry : errors) {
    if (auto text = error_text(entry)) return text;
  }
  return std::nullopt;
}

// `successful` as a flag, also when it came as the text "true" or "false"; none for anything else.
std::optional<bool> flag(const nlohmann::json* value) {
  if (!value) return std::nullopt;
  if (value->is_boolean()) return value->get<bool>();
  if (!value->is_string()) return std::nullopt;
  const std::string text = ascii_lower(trim(value->get_ref<const std::string&>()));
  if (text == "true") return true;
  if (text == "false") return false;
  return std::nullopt;
}

// The provider's verdict where an answer can carry it: beside the status, or inside the JSON object of `message`.
struct Verdict {
  const nlohmann::json* error = nullptr;
  const nlohmann::json* errors = nullptr;
  const nlohmann::json* successful = nullptr;
};

const nlohmann::json* member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> reported_error(const Verdict& verdict) {
  if (auto text = verdict.error ? error_text(*verdict.error) : std::nullopt) return text;
  return verdict.errors ? errors_text(*verdict.errors) : std::nullopt;
}

// A calendar answer that is the event itself: an object with an id, anywhere in it, or the event's own markers.
bool calendar_event_at(const nlohmann::json& value, int depth) {
  if (depth > 12 || !(value.is_array() || value.is_object())) return false;
  if (const auto* id = member(value, "id"); id && id->is_string() && !trim(id->get<std::string>()).empty()) {
    return true;
  }
  return std::any_of(value.begin(), value.end(),
                     [depth](const nlohmann::json& inner) { return calendar_event_at(inner, depth + 1); });
}

bool changes_an_event(std::string_view action) {
  return action == "composio_calendar_create_event" || action == "composio_calendar_update_event";
}

}  // namespace

bool is_pending_text(std::string_view text) {
  const std::string lowered = ascii_lower(text);
  return std::any_of(kPendingMarks.begin(), kPendingMarks.end(),
                     [&](std::string_view mark) { return contains(lowered, mark); });
}

StepResult judge_composio_answer(std::string_view action, const protocol::ComposioExecuteResponse& answer,
                                 bool meet_requested) {
  const auto optional_pointer = [](const std::optional<nlohmann::json>& value) {
    return value ? &*value : nullptr;
  };
  const Verdict beside{optional_pointer(answer.error), optional_pointer(answer.errors),
                       optional_pointer(answer.successful)};
  const nlohmann::json inner = nlohmann::json::parse(answer.message, nullptr, false);
  const Verdict within{member(inner, "error"), member(inner, "errors"), member(inner, "successful")};
  const StatusWord status = read_status(answer.status);

  // 1. An explicit failure, wherever it stands.
  if (auto error = reported_error(beside)) return {ProviderOutcome::kFailed, failed_step_text(action, *error)};
  if (flag(beside.successful) == false) return {ProviderOutcome::kFailed, failed_step_text(action, answer.message)};
  if (auto error = reported_error(within)) return {ProviderOutcome::kFailed, failed_step_text(action, *error)};
  if (flag(within.successful) == false) return {ProviderOutcome::kFailed, failed_step_text(action, "")};
  if (status == StatusWord::kFailed) return {ProviderOutcome::kFailed, failed_step_text(action, answer.message)};

  // 2. A message Gmail kept as a draft was not sent, whatever else the answer says.
  const bool gmail = is_gmail_send(action);
  const bool is_json = !inner.is_discarded();
  const bool sent_evidence = gmail && is_json && gmail_message_has_sent_evidence(inner);
  if (gmail && is_json && !sent_evidence && gmail_message_is_draft(inner)) {
    return {ProviderOutcome::kDraft, std::string(kSavedAsDraft)};
  }

  // 3. Taken, not carried out yet.
  if (status == StatusWord::kPending || (gmail && gmail_message_is_pending(answer.message))) {
    return {ProviderOutcome::kPending, pending_step_text(action, answer.message, Pending::kQueued)};
  }

  // 4. Said done, or proved.
  const bool evidence = sent_evidence ||
                        (gmail && ascii_lower(trim(answer.message)) == "email sent.") ||
                        (changes_an_event(action) && is_json && calendar_event_at(inner, 0));
  if (status == StatusWord::kDone || flag(beside.successful) == true || flag(within.successful) == true || evidence) {
    return {ProviderOutcome::kDone, net::redact_text(humanize_composio_result(action, answer.message, meet_requested))};
  }

  // 5. Nothing says what became of it.
  return {ProviderOutcome::kPending, pending_step_text(action, answer.message, Pending::kUnconfirmed)};
}

}  // namespace voro::act
