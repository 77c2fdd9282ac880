#pragma once
// People's names as the scheduling texts show them: one capital per name piece, single blanks between pieces.

#include <optional>
#include <string>
#include <string_view>

#include "protocol/crm_contact.h"

namespace voro::scheduling {

// Trimmed, split at white space and at '-', '.' and '_', each piece capitalised, joined with single blanks: an
// e-mail local part "dana.lee" becomes "Dana Lee", "JEAN-PAUL" becomes "Jean Paul".
std::string format_person_name(std::string_view text);

// "first last" when the last name holds more than white space, else the first name alone; then formatted.
std::string contact_full_name(std::string_view first_name, const std::optional<std::string>& last_name);
std::string contact_full_name(const protocol::CrmContact& contact);

}  // namespace voro::scheduling
