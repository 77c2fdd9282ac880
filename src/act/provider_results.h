#pragma once
// What the integration tools answer, turned into one short sentence for the user: proof that Gmail sent a
// message, a send the provider only queued, raw calendar payloads reduced to "Calendar invite sent." with the Meet
// link when there is one, and the display names of integration providers.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace voro::act {

// `meet_requested`: the step asked for a Meet link (its "add_meet"), so a created event without one says so.
std::string humanize_composio_result(std::string_view action, std::string_view message, bool meet_requested);

// What a step the service reported as failed says: the service's message with its credentials redacted, or when it
// gives none a sentence naming the service that refused ("Google Calendar couldn't complete this action. Try again
// in a moment.").
std::string failed_step_text(std::string_view action, std::string_view message);

// A provider answer that is data rather than a sentence (JSON, event links, bare "ok").
bool looks_like_raw_calendar_payload(std::string_view message);
// The provider reports the send as queued or still in progress.
bool gmail_message_is_pending(std::string_view text);
// A message object that is labelled sent and has an id, or has an id and a thread, anywhere in the value (at most
// 12 levels deep; object members tried in key order).
bool gmail_message_has_sent_evidence(const nlohmann::json& value);

// The first Meet link in a text, cut before white space or one of " ' ) < > ] and without trailing "." or ",".
std::optional<std::string> extract_meet_url(std::string_view text);
std::optional<std::string> extract_google_meet_link(const nlohmann::json& value);
std::optional<std::string> extract_google_meet_link_from_message(std::string_view message);

// "Gmail", "Google Calendar", ...; an unknown id comes back lower-cased.
std::string provider_label(std::string_view provider);

}  // namespace voro::act
