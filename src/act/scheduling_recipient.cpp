#include "act/scheduling_recipient.h"

#include <unordered_set>

#include "act/request_text.h"
#include "base/text.h"
#include "base/unicode_text.h"
#include "scheduling/person_name.h"

namespace voro::act {
namespace {

bool contains_at_sign(std::string_view text) { return text.find('@') != std::string_view::npos; }

bool name_matches(std::string_view query, std::string_view full, std::string_view first) {
  return contains(full, query) || every_word_occurs(query, full) || query == first || first.starts_with(query) ||
         query.starts_with(first);
}

}  // namespace

bool every_word_occurs(std::string_view query, std::string_view text) {
  for (const std::string_view word : split_at(query, is_white_space)) {
    if (!contains(text, word)) return false;
  }
  return true;
}

net::Task<ExternalRecipientOutcome> resolve_external_recipient(ClientSource clients, std::string intent) {
  const std::string query = extract_calendar_query(intent);
  if (query.size() < kShortestQuery) co_return RecipientNotFound{};
  const std::string q = ascii_lower(query);

  auto first_client = clients();
  auto client = co_await std::move(first_client);
  if (!client) co_return RecipientLookupFailed{client.error().text()};
  net::CancelToken no_limit;
  auto contacts = co_await client->list_contacts(std::move(no_limit));
  if (!contacts) co_return RecipientLookupFailed{contacts.error().text()};

  std::unordered_set<std::string> taken;
  std::vector<CompanyAttendeeCandidate> candidates;
  std::optional<std::string> company_text;
  for (const protocol::CrmContact& contact : *contacts) {
    const std::string full = scheduling::contact_full_name(contact);
    const bool by_name = name_matches(q, ascii_lower(full), ascii_lower(trim(contact.first_name)));
    const bool by_company = contact.company_name && contains(ascii_lower(*contact.company_name), q);
    if (!by_name && !by_company) continue;
    if (!contact.email || !contains_at_sign(trim(*contact.email))) continue;
    const std::string email(trim(*contact.email));
    if (!taken.insert(ascii_lower(email)).second) continue;
    if (by_company) company_text = *contact.company_name;
    candidates.push_back({full, email});
  }

  if (candidates.size() >= 2) co_return CompanyAttendeesPreview{company_text.value_or(query), std::move(candidates)};
  if (candidates.size() == 1) {
    ExternalRecipient person{candidates[0].email, candidates[0].name, std::nullopt, std::nullopt};
    for (const protocol::CrmContact& contact : *contacts) {
      if (contact.email && ascii_lower(*contact.email) == ascii_lower(person.email)) {
        person.company_id = contact.company_id;
        person.company_name = contact.company_name;
        break;
      }
    }
    co_return person;
  }

  // Nobody in the CRM: perhaps a member of the user's own team.
  auto second_client = clients();
  auto team_client = co_await std::move(second_client);
  if (!team_client) co_return RecipientNotFound{};
  net::CancelToken no_team_limit;
  auto team = co_await team_client->list_team_members(std::move(no_team_limit));
  if (!team) co_return RecipientNotFound{};
  for (const protocol::TeamMember& member : team->members) {
    const std::string name = ascii_lower(member.name);
    if ((contains(name, q) || every_word_occurs(q, name)) && contains_at_sign(member.email)) {
      co_return ExternalRecipient{member.email, scheduling::format_person_name(member.name), std::nullopt,
                                  std::nullopt};
    }
  }
  co_return RecipientNotFound{};
}

}  // namespace voro::act
