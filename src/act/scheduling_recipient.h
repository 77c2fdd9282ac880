#pragma once
// Who a scheduling request means: the name or company in the request looked up among the user's CRM contacts, and
// only when none matches, among the members of the user's team.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "act/client_source.h"
#include "act/preview.h"
#include "net/runtime.h"

namespace voro::act {

struct ExternalRecipient {
  std::string email;
  std::string name;
  std::optional<std::string> company_id;
  std::optional<std::string> company_name;
};

struct RecipientNotFound {};
struct RecipientLookupFailed {
  std::string message;  // the client error's display text
};

// Several contacts to choose from, one person, nobody, or a failed contact lookup.
using ExternalRecipientOutcome =
    std::variant<CompanyAttendeesPreview, ExternalRecipient, RecipientNotFound, RecipientLookupFailed>;

net::Task<ExternalRecipientOutcome> resolve_external_recipient(ClientSource clients, std::string intent);

// Every blank-separated word of `query` occurs somewhere in `text`.
bool every_word_occurs(std::string_view query, std::string_view text);

}  // namespace voro::act
