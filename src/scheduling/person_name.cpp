#include "scheduling/person_name.h"

#include "base/text.h"
#include "base/unicode_text.h"

namespace voro::scheduling {

std::string format_person_name(std::string_view text) {
  const auto pieces = split_at(trim(text), [](char32_t c) {
    return c == U'-' || c == U'.' || c == U'_' || is_white_space(c);
  });
  std::string name;
  for (const auto piece : pieces) {
    if (!name.empty()) name.push_back(' ');
    name.append(capitalized(piece));
  }
  return name;
}

std::string contact_full_name(std::string_view first_name, const std::optional<std::string>& last_name) {
  if (last_name && !trim(*last_name).empty()) return format_person_name(std::string(first_name) + " " + *last_name);
  return format_person_name(first_name);
}

std::string contact_full_name(const protocol::CrmContact& contact) {
  return contact_full_name(contact.first_name, contact.last_name);
}

}  // namespace voro::scheduling
