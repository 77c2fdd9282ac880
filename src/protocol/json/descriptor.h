#pragma once
// The tables that drive the generic readers and writers. Record headers declare, next to each type,
//   const json::RecordDesc& describe(json::Tag<T>);   (or EnumDesc / UnionDesc)
// and define it in their .cpp with the builders of record.h. Readers find a type's table through that function
// by argument-dependent lookup, so nested records, enumerations and unions need no registration.
//
// Every text held here (keys, names, enumeration texts, tags) is a view: pass string literals.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace voro::protocol::json {

class Source;
class Writer;

// The argument through which describe() is overloaded for each record, enumeration and union type.
template <class T>
struct Tag {};

enum class Presence : std::uint8_t {
  Required,   // absent fails with "missing field"
  Optional,   // absent or null reads none
  Defaulted,  // absent reads the member's initial value; null fails like any wrong type
};

// What an optional field that holds none becomes on writing.
enum class WhenNone : std::uint8_t { Omit, Null };

struct FieldDesc {
  std::string_view key;
  Presence presence = Presence::Required;
  WhenNone when_none = WhenNone::Omit;
  bool may_end_array = false;  // the array form may stop before this field's element
  bool secret = false;         // replaced by a placeholder in debug dumps
  void (*read)(Source& source, void* record) = nullptr;
  void (*write)(Writer& writer, const void* record) = nullptr;
  nlohmann::json (*to_value)(const void* record) = nullptr;
  bool (*is_none)(const void* record) = nullptr;  // optional fields, and lists left out when empty
  bool (*is_empty)(const void* record) = nullptr;  // set for list fields only
};

struct RecordDesc {
  std::string_view name;
  std::vector<FieldDesc> fields;  // declaration order: the order of writing and of the array form
  std::string expecting;          // "struct GoogleBeginResponse"
  std::string length_expecting;   // "struct GoogleBeginResponse with 2 elements"

  // Index of the field with this key, or fields.size().
  std::size_t find(std::string_view key) const;
};

// A unit enumeration: the texts of its members in declaration order; member i is static_cast<E>(i).
struct EnumDesc {
  std::vector<std::string_view> texts;
};

struct VariantDesc {
  std::string_view tag;
  bool object_only = false;      // its fields come from another record laid into the object: no array form
  std::string expecting;         // "struct variant EmailSignUpResponse::SignedIn"
  std::string length_expecting;  // "... with 2 elements"
  const RecordDesc& (*fields)() = nullptr;
  void* (*emplace)(void* value) = nullptr;  // makes this variant the current one, value-initialised
  const void* (*get)(const void* value) = nullptr;
};

// A tagged union: the tag key names the variant, the other keys of the same object are its fields.
struct UnionDesc {
  std::string_view name;
  std::string_view tag_key;
  std::string expecting;  // "internally tagged enum EmailSignUpResponse"
  std::vector<VariantDesc> variants;
  std::vector<std::string_view> tags;
  std::size_t (*index)(const void* value) = nullptr;
};

}  // namespace voro::protocol::json
