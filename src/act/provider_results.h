#pragma once
// What the integration tools answer, turned into one short sentence for the user: proof that Gmail sent a
// message, an action the provider took but has yet to carry out, raw calendar payloads reduced to "Calendar invite
// sent." with the Meet link when there is one, and the display names of integration providers.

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

// What a step the service reported as pending says: never that it is done, nor that it failed, so the user checks
// before doing it again. A Gmail send the provider queued gives the provider's words when they say so, else "Email
// queued for delivery."; one nothing confirmed says its send status is pending; any other step a sentence naming
// the service ("Google Calendar hasn't confirmed this yet. Check it before trying again."). Credentials are
// redacted.
enum class Pending { kQueued, kUnconfirmed };
std::string pending_step_text(std::string_view action, std::string_view message, Pending why);

// A provider answer that is data rather than a sentence (JSON, event links, bare "ok").
bool looks_like_raw_calendar_payload(std::string_view message);
// A message object that is labelled sent and has an id, or has an id and a thread and is not labelled draft,
// anywhere in the value (at most 12 levels deep; object members tried in key order).
bool gmail_message_has_sent_evidence(const nlohmann::json& value);
// A message object labelled draft and not sent anywhere in the value (at most 12 levels deep).
bool gmail_message_is_draft(const nlohmann::json& value);
// The provider's words for a send it queued or is still finishing ("Email queued for delivery", "Send status
// pending", "Finishing send", "Will retry send"), in any letter case.
bool gmail_message_is_pending(std::string_view text);

// A step that sends mail through Gmail, whose success needs the provider's proof.
bool is_gmail_send(std::string_view action);

// The first Meet link in a text, cut before white space or one of " ' ) < > ] and without trailing "." or ",".
std::optional<std::string> extract_meet_url(std::string_view text);
std::optional<std::string> extract_google_meet_link(const nlohmann::json& value);
std::optional<std::string> extract_google_meet_link_from_message(std::string_view message);

// "Gmail", "Google Calendar", ...; an unknown id comes back lower-cased.
std::string provider_label(std::string_view provider);

}  // namespace voro::act
