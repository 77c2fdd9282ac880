#pragma once
// The JSON record kit: the one way every server record, command argument and command result is read and written.
//
// Declaring a record (header: the plain struct and its describe() declaration; .cpp: the table):
//
//   // logout.h
//   struct LogoutRequest {
//     std::string device_id;
//     std::optional<std::string> refresh_token;
//     bool all_devices = false;
//   };
//   const json::RecordDesc& describe(json::Tag<LogoutRequest>);
//
//   // logout.cpp: one line per field, in declaration order (the order of writing and of the array form)
//   const json::RecordDesc& describe(json::Tag<LogoutRequest>) {
//     static const json::RecordDesc desc = json::record<LogoutRequest>("LogoutRequest", {
//         json::required<&LogoutRequest::device_id>("device_id"),
//         json::optional<&LogoutRequest::refresh_token>("refresh_token").secret(),
//         json::required<&LogoutRequest::all_devices>("all_devices"),
//     });
//     return desc;
//   }
//
// Field rules:
//   required<&T::m>("key")   absent fails ("missing field `key`"); null fails unless m is nlohmann::json.
//   optional<&T::m>("key")   m is std::optional: absent or null reads none; none is left out on writing; the
//                            array form may end before it.
//     .null_when_none()      none is written as null instead of being left out.
//     .needs_element()       the array form must carry the element (null for none): records whose rules say an
//                            optional field written as null has no default.
//   defaulted<&T::m>("key")  absent reads the member's initial value: write a named default as the member
//                            initialiser (`std::string team_name = "Voro";`); null fails; always written.
//     .omit_when_empty()     a list field is left out on writing while it is empty (reading is unchanged).
//   .secret()                the value is replaced by "<redacted>" in debug_text() dumps (tokens, passwords).
//
// Value types: std::string, bool, every integer type (JSON integers in range only), float and double,
// nlohmann::json (any value, held as read), std::optional<X>, std::vector<X>, std::map<std::string, X>, and
// every type that has a describe(): records, enumerations, tagged unions. The same struct may be a nested field,
// a list element or a top-level value (a bare JSON array of records is parse<std::vector<T>>).
//
// Enumerations: an enum class whose members follow the texts' order, plus the text table:
//   enum class SalesRole : std::uint8_t { kSdr, kAe, kCs, kManager };
//   const json::EnumDesc& describe(json::Tag<SalesRole>) {
//     static const json::EnumDesc desc = json::enumeration<SalesRole>({"sdr", "ae", "cs", "manager"});
//     return desc;
//   }
// Members are named k + the CamelCase of their text (kSignedIn for "signed_in", kNone for "none"): the k keeps
// them clear of the X11 macros None, Status, Bool, True, False, Success and Always and of C++ keywords (kDelete).
// json::enum_text(SalesRole::kAe) gives "ae".
//
// Tagged unions: a struct deriving from std::variant whose alternatives are records, one per tag, in order:
//   struct EmailVerificationRequired { std::string email; };        // a record like any other
//   struct EmailSignUpResponse : std::variant<AuthTokenResponse, EmailVerificationRequired> {
//     using variant::variant;
//   };
//   const json::UnionDesc& describe(json::Tag<EmailSignUpResponse>) {
//     static const json::UnionDesc desc = json::tagged_union<EmailSignUpResponse>("EmailSignUpResponse", "status",
//         {{"signed_in", json::VariantForm::ObjectOnly}, {"email_verification_required"}});
//     return desc;
//   }
// The tag may stand anywhere in the object; writing puts it first. ObjectOnly marks a variant whose fields are
// another record laid into the object: its array form fails. Variant names in reasons come from the tag
// ("struct variant EmailSignUpResponse::SignedIn").
//
// Reading and writing:
//   auto body = json::parse<LogoutResponse>(text);           // Result<LogoutResponse, ReadError>
//   if (!body) log(body.error().text());                     // "missing field `x` at line 1 column 2"
//   auto args = json::from_value<ProductEventArgs>(value);   // a command argument from the IPC bridge
//   std::string out = json::to_text(request);                // compact, keys in declaration order
//   json::RawJson result = json::to_raw(response);           // a command result, keys in declaration order
//   nlohmann::json sorted = json::to_value(response);        // a generic value, keys in byte order
//   std::string dump = json::debug_text(response);           // for logs: secret fields redacted
// parse() and from_value() take any value type above (json::parse<std::uint32_t>("7") works too);
// parse<nlohmann::json>(text) is the generic reader with the same rules, and to_text(nlohmann::json) its writer.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "protocol/json/codec.h"
#include "protocol/json/descriptor.h"
#include "protocol/json/raw_json.h"
#include "protocol/json/read_error.h"
#include "protocol/json/writer.h"

namespace voro::protocol::json {

namespace detail {

template <auto Member>
struct MemberOf;
template <class C, class M, M C::*P>
struct MemberOf<P> {
  using Owner = C;
  using Type = M;
};

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

template <class T>
inline constexpr bool kIsList = false;
template <class T>
inline constexpr bool kIsList<std::vector<T>> = true;

template <auto Member>
FieldDesc make_field(std::string_view key, Presence presence) {
  using Owner = typename MemberOf<Member>::Owner;
  using Type = typename MemberOf<Member>::Type;
  FieldDesc field;
  field.key = key;
  field.presence = presence;
  field.may_end_array = presence != Presence::Required;
  field.read = [](Source& source, void* record) { Codec<Type>::read(source, static_cast<Owner*>(record)->*Member); };
  field.write = [](Writer& writer, const void* record) {
    Codec<Type>::write(writer, static_cast<const Owner*>(record)->*Member);
  };
  field.to_value = [](const void* record) { return Codec<Type>::to_value(static_cast<const Owner*>(record)->*Member); };
  if constexpr (kIsOptional<Type>) {
    field.is_none = [](const void* record) { return !(static_cast<const Owner*>(record)->*Member).has_value(); };
  }
  if constexpr (kIsList<Type>) {
    field.is_empty = [](const void* record) { return (static_cast<const Owner*>(record)->*Member).empty(); };
  }
  return field;
}

std::string camel_case(std::string_view tag);
RecordDesc make_record(std::string_view name, std::vector<FieldDesc> fields);
UnionDesc make_union(std::string_view name, std::string_view tag_key, std::vector<VariantDesc> variants);

using ReadInto = void (*)(Source& source, void* out);
std::optional<ReadError> read_text_into(std::string_view text, ReadInto read, void* out);
std::optional<ReadError> read_value_into(const nlohmann::json& value, ReadInto read, void* out);

template <class T>
void read_into(Source& source, void* out) {
  Codec<T>::read(source, *static_cast<T*>(out));
}

template <class... A>
std::variant<A...> variant_base(const std::variant<A...>&);

}  // namespace detail

// One row of a record's table; its owner type keeps rows of other records out.
template <class T>
class Field {
 public:
  explicit Field(FieldDesc desc) : desc_(desc) {}
  Field null_when_none() const { return with([](FieldDesc& d) { d.when_none = WhenNone::Null; }); }
  Field needs_element() const { return with([](FieldDesc& d) { d.may_end_array = false; }); }
  // An empty list counts as none, which the default rule leaves out.
  Field omit_when_empty() const {
    if (desc_.is_empty == nullptr) throw std::logic_error("omit_when_empty() is for list fields");
    return with([](FieldDesc& d) { d.is_none = d.is_empty; });
  }
  Field secret() const { return with([](FieldDesc& d) { d.secret = true; }); }
  const FieldDesc& desc() const { return desc_; }

 private:
  template <class F>
  Field with(F change) const {
    Field copy = *this;
    change(copy.desc_);
    return copy;
  }
  FieldDesc desc_;
};

template <auto Member>
Field<typename detail::MemberOf<Member>::Owner> required(std::string_view key) {
  static_assert(!detail::kIsOptional<typename detail::MemberOf<Member>::Type>, "optional members use optional<>");
  return Field<typename detail::MemberOf<Member>::Owner>(detail::make_field<Member>(key, Presence::Required));
}

template <auto Member>
Field<typename detail::MemberOf<Member>::Owner> optional(std::string_view key) {
  static_assert(detail::kIsOptional<typename detail::MemberOf<Member>::Type>, "optional<> needs a std::optional");
  return Field<typename detail::MemberOf<Member>::Owner>(detail::make_field<Member>(key, Presence::Optional));
}

template <auto Member>
Field<typename detail::MemberOf<Member>::Owner> defaulted(std::string_view key) {
  static_assert(!detail::kIsOptional<typename detail::MemberOf<Member>::Type>, "optional members use optional<>");
  return Field<typename detail::MemberOf<Member>::Owner>(detail::make_field<Member>(key, Presence::Defaulted));
}

template <class T>
RecordDesc record(std::string_view name, std::initializer_list<Field<T>> fields) {
  std::vector<FieldDesc> descs;
  descs.reserve(fields.size());
  for (const Field<T>& field : fields) descs.push_back(field.desc());
  return detail::make_record(name, std::move(descs));
}

template <class E>
EnumDesc enumeration(std::initializer_list<std::string_view> texts) {
  static_assert(std::is_enum_v<E>);
  return EnumDesc{std::vector<std::string_view>(texts)};
}

template <DescribedEnum E>
std::string_view enum_text(E value) {
  return Codec<E>::text(value);
}

enum class VariantForm : std::uint8_t { ObjectOrArray, ObjectOnly };

struct VariantSpec {
  std::string_view tag;
  VariantForm form = VariantForm::ObjectOrArray;
};

template <class U>
UnionDesc tagged_union(std::string_view name, std::string_view tag_key, std::initializer_list<VariantSpec> specs) {
  using Base = decltype(detail::variant_base(std::declval<const U&>()));
  constexpr std::size_t kCount = std::variant_size_v<Base>;
  if (specs.size() != kCount) throw std::logic_error("tagged union table does not match its variant");
  std::vector<VariantDesc> variants;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          using Alt = std::variant_alternative_t<I, Base>;
          static_assert(DescribedRecord<Alt>, "every variant of a tagged union is a record");
          const VariantSpec& given = specs.begin()[I];
          VariantDesc variant;
          variant.tag = given.tag;
          variant.object_only = given.form == VariantForm::ObjectOnly;
          variant.fields = []() -> const RecordDesc& { return describe(Tag<Alt>{}); };
          variant.emplace = [](void* value) -> void* {
            return &static_cast<Base*>(static_cast<U*>(value))->template emplace<I>();
          };
          variant.get = [](const void* value) -> const void* {
            return &std::get<I>(*static_cast<const Base*>(static_cast<const U*>(value)));
          };
          variants.push_back(std::move(variant));
        }(),
        ...);
  }(std::make_index_sequence<kCount>{});
  UnionDesc desc = detail::make_union(name, tag_key, std::move(variants));
  desc.index = [](const void* value) { return static_cast<const Base*>(static_cast<const U*>(value))->index(); };
  return desc;
}

// Reads one JSON document: the value, then only whitespace. Failures carry the line and column.
template <class T>
Result<T, ReadError> parse(std::string_view text) {
  T value{};
  if (auto failure = detail::read_text_into(text, &detail::read_into<T>, &value)) return voro::err(std::move(*failure));
  return value;
}

// Reads a value the IPC bridge already parsed (a command argument).
template <class T>
Result<T, ReadError> from_value(const nlohmann::json& value) {
  T out{};
  if (auto failure = detail::read_value_into(value, &detail::read_into<T>, &out)) return voro::err(std::move(*failure));
  return out;
}

template <class T>
std::string to_text(const T& value) {
  Writer writer;
  Codec<T>::write(writer, value);
  return writer.take();
}

// Writes a record's keys into the object the writer has open: an event payload that carries a record's keys
// beside its own.
template <DescribedRecord T>
void write_members(Writer& writer, const T& value) {
  write_record_members(writer, describe(Tag<T>{}), &value);
}

template <class T>
RawJson to_raw(const T& value) {
  return RawJson{to_text(value)};
}

template <class T>
nlohmann::json to_value(const T& value) {
  return Codec<T>::to_value(value);
}

// The record as text for logs and test failures, with every secret field's value replaced by "<redacted>".
template <class T>
std::string debug_text(const T& value) {
  Writer writer(true);
  Codec<T>::write(writer, value);
  return writer.take();
}

}  // namespace voro::protocol::json
