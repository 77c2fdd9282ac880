#include "act/provider_results.h"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "base/text.h"
#include "base/web_hosts.h"
#include "net/redact.h"

namespace voro::act {
namespace {

constexpr int kDeepestEvidence = 12;
constexpr std::string_view kEmailSent = "Email sent.";
constexpr std::string_view kEmailQueued = "Email queued for delivery.";
constexpr std::string_view kEmailUnconfirmed =
    "Send status pending: Gmail didn't confirm the send. Check Sent before trying again.";

std::optional<nlohmann::json> parsed(std::string_view text) {
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

bool non_blank_text(const nlohmann::json& value) {
  return value.is_string() && !trim(value.get<std::string>()).empty();
}

// The first of the keys that the object has, or null.
const nlohmann::json* first_present(const nlohmann::json& object, std::string_view first, std::string_view second) {
  if (const auto found = object.find(first); found != object.end()) return &*found;
  if (const auto found = object.find(second); found != object.end()) return &*found;
  return nullptr;
}

// The Gmail labels of a message object: the first present of `labelIds`, `label_ids`.
struct Labels {
  bool sent = false;
  bool draft = false;
};

Labels labels_of(const nlohmann::json& object) {
  Labels found;
  const nlohmann::json* labels = first_present(object, "labelIds", "label_ids");
  if (!labels || !labels->is_array()) return found;
  for (const auto& label : *labels) {
    if (!label.is_string()) continue;
    const std::string name = ascii_lower(label.get<std::string>());
    found.sent = found.sent || name == "sent";
    found.draft = found.draft || name == "draft";
  }
  return found;
}

bool evidence_at(const nlohmann::json& value, int depth) {
  if (depth > kDeepestEvidence) return false;
  if (value.is_array()) {
    for (const auto& element : value) {
      if (evidence_at(element, depth + 1)) return true;
    }
    return false;
  }
  if (!value.is_object()) return false;
  const auto id = value.find("id");
  const bool has_id = id != value.end() && non_blank_text(*id);
  const nlohmann::json* thread = first_present(value, "threadId", "thread_id");
  const bool has_thread = thread && non_blank_text(*thread);
  const Labels labels = labels_of(value);
  // A message kept as a draft has an id and a thread too, but was not sent.
  if (labels.sent ? has_id : has_id && has_thread && !labels.draft) return true;
  for (const auto& [key, member] : value.items()) {  // the generic value keeps its keys sorted
    if (evidence_at(member, depth + 1)) return true;
  }
  return false;
}

bool draft_at(const nlohmann::json& value, int depth) {
  if (depth > kDeepestEvidence || !(value.is_array() || value.is_object())) return false;
  if (value.is_object()) {
    const Labels labels = labels_of(value);
    if (labels.draft && !labels.sent) return true;
  }
  for (const auto& member : value) {
    if (draft_at(member, depth + 1)) return true;
  }
  return false;
}

std::string meet_prefix() { return fmt::format("https://{}/", kMeetHost); }

// The service a step runs through, as the user knows it: never the step's internal name.
std::string_view service_name(std::string_view action) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kServices{{
      {"composio_drive_attach_to_gmail", "Gmail"},
      {"composio_gmail_", "Gmail"},
      {"composio_calendar_", "Google Calendar"},
      {"composio_drive_", "Google Drive"},
  }};
  for (const auto& [prefix, name] : kServices) {
    if (action.starts_with(prefix)) return name;
  }
  return "The connected service";
}

}  // namespace

bool is_gmail_send(std::string_view action) {
  return action == "composio_gmail_send" || action == "composio_gmail_reply" ||
         action == "composio_drive_attach_to_gmail";
}

bool gmail_message_has_sent_evidence(const nlohmann::json& value) { return evidence_at(value, 0); }

bool gmail_message_is_draft(const nlohmann::json& value) { return draft_at(value, 0); }

bool gmail_message_is_pending(std::string_view text) {
  static constexpr std::array<std::string_view, 4> kQueuedWords = {"email queued", "send status pending",
                                                                   "finishing send", "retry send"};
  const std::string lowered = ascii_lower(trim(text));
  return std::any_of(kQueuedWords.begin(), kQueuedWords.end(),
                     [&](std::string_view words) { return contains(lowered, words); });
}

bool looks_like_raw_calendar_payload(std::string_view message) {
  const std::string_view text = trim(message);
  if (text.starts_with('{')) return true;
  const std::string event_link = fmt::format("{}/calendar/event", kGoogleWebHost);
  for (const std::string_view marker : {std::string_view("\"response_data\""), std::string_view("calendar#event"),
                                        std::string_view("conferenceData"), std::string_view(event_link)}) {
    if (contains(text, marker)) return true;
  }
  if (text.size() == 2) return ascii_lower(text) == "ok";
  return contains(text, "Created calendar event");
}

std::optional<std::string> extract_meet_url(std::string_view text) {
  const std::string prefix = meet_prefix();
  const auto start = text.find(prefix);
  if (start == std::string_view::npos) return std::nullopt;
  constexpr std::string_view kStops = "\"')<>]";
  std::size_t end = start;
  while (end < text.size()) {
    const auto decoded = decode_utf8_at(text, end);
    if (!decoded) {
      ++end;
      continue;
    }
    if (is_white_space(decoded->first) || (decoded->first < 0x80 && kStops.find(static_cast<char>(decoded->first)) !=
                                                                          std::string_view::npos)) {
      break;
    }
    end += decoded->second;
  }
  std::string_view link = text.substr(start, end - start);
  while (!link.empty() && (link.back() == '.' || link.back() == ',')) link.remove_suffix(1);
  return std::string(link);
}

std::optional<std::string> extract_google_meet_link(const nlohmann::json& value) {
  if (value.is_string()) return extract_meet_url(value.get<std::string>());
  if (value.is_array()) {
    for (const auto& element : value) {
      if (auto link = extract_google_meet_link(element)) return link;
    }
    return std::nullopt;
  }
  if (!value.is_object()) return std::nullopt;
  for (const char* key : {"hangoutLink", "uri", "url"}) {
    const auto found = value.find(key);
    if (found == value.end() || !found->is_string()) continue;
    if (auto link = extract_meet_url(found->get<std::string>())) return link;
  }
  for (const auto& [key, member] : value.items()) {
    if (auto link = extract_google_meet_link(member)) return link;
  }
  return std::nullopt;
}

std::optional<std::string> extract_google_meet_link_from_message(std::string_view message) {
  if (const auto value = parsed(message)) {
    if (auto link = extract_google_meet_link(*value)) return link;
  }
  return extract_meet_url(message);
}

std::string humanize_composio_result(std::string_view action, std::string_view message, bool meet_requested) {
  const std::string_view trimmed = trim(message);
  if (is_gmail_send(action)) {
    if (ascii_lower(trimmed) == ascii_lower(kEmailSent)) return std::string(kEmailSent);
    if (const auto value = parsed(trimmed); value && gmail_message_has_sent_evidence(*value)) {
      return std::string(kEmailSent);
    }
    return std::string(message);
  }
  if (action == "composio_calendar_create_event") {
    if (trimmed.empty()) return "Calendar invite sent.";
    if (!looks_like_raw_calendar_payload(message)) return std::string(message);
    if (auto link = extract_google_meet_link_from_message(message)) {
      return fmt::format("Calendar invite sent. Google Meet: {}", *link);
    }
    return meet_requested ? "Calendar invite sent, but Google did not add a Meet link." : "Calendar invite sent.";
  }
  if (action == "composio_calendar_update_event" || action == "composio_calendar_delete_event") {
    if (!trimmed.empty() && !looks_like_raw_calendar_payload(message)) return std::string(message);
    return action == "composio_calendar_update_event" ? "Meeting updated." : "Meeting cancelled.";
  }
  return std::string(message);
}

std::string failed_step_text(std::string_view action, std::string_view message) {
  const std::string_view reason = trim(message);
  if (!reason.empty()) return net::redact_text(reason);
  return fmt::format("{} couldn't complete this action. Try again in a moment.", service_name(action));
}

std::string pending_step_text(std::string_view action, std::string_view message, Pending why) {
  const std::string_view words = trim(message);
  if (is_gmail_send(action)) {
    if (gmail_message_is_pending(words)) return net::redact_text(words);
    return std::string(why == Pending::kQueued ? kEmailQueued : kEmailUnconfirmed);
  }
  return fmt::format("{} hasn't confirmed this yet. Check it before trying again.", service_name(action));
}

std::string provider_label(std::string_view provider) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kLabels{{
      {"gmail", "Gmail"},
      {"google", "Gmail"},
      {"googlecalendar", "Google Calendar"},
      {"google_calendar", "Google Calendar"},
      {"googledrive", "Google Drive"},
      {"google_drive", "Google Drive"},
      {"outlook", "Outlook"},
      {"microsoftoutlook", "Outlook"},
      {"microsoft_outlook", "Outlook"},
      {"hubspot", "HubSpot"},
      {"attio", "Attio"},
  }};
  const std::string lowered = ascii_lower(provider);
  for (const auto& [id, label] : kLabels) {
    if (lowered == id) return std::string(label);
  }
  return lowered;
}

}  // namespace voro::act
