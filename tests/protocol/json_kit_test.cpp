// The record kit's rules, one table per record shape. Each row reads its input from text and, unless marked,
// also from an already parsed value (the command-argument path), and gives the rewritten text or the failure.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/json/record.h"

namespace voro::protocol::json {
namespace {

enum class Color : std::uint8_t { kRed, kDarkBlue };
const EnumDesc& describe(Tag<Color>) {
  static const EnumDesc desc = enumeration<Color>({"red", "dark_blue"});
  return desc;
}

struct Fields {
  std::string text;
  std::optional<std::string> note;
  std::optional<std::string> label;
  std::vector<std::string> tags;
  bool flag = false;
  std::optional<Color> color;
};
const RecordDesc& describe(Tag<Fields>) {
  static const RecordDesc desc = record<Fields>("Fields", {
      required<&Fields::text>("text"),
      optional<&Fields::note>("note"),
      optional<&Fields::label>("label").null_when_none(),
      defaulted<&Fields::tags>("tags"),
      defaulted<&Fields::flag>("flag"),
      optional<&Fields::color>("color"),
  });
  return desc;
}

struct Numbers {
  std::uint32_t u32 = 0;
  std::int32_t i32 = 0;
  std::uint64_t u64 = 0;
  std::int64_t i64 = 0;
  float f32 = 0;
  double f64 = 0;
};
const RecordDesc& describe(Tag<Numbers>) {
  static const RecordDesc desc = record<Numbers>("Numbers", {
      required<&Numbers::u32>("u32"),
      required<&Numbers::i32>("i32"),
      required<&Numbers::u64>("u64"),
      required<&Numbers::i64>("i64"),
      required<&Numbers::f32>("f32"),
      required<&Numbers::f64>("f64"),
  });
  return desc;
}

struct Circle {
  double radius = 0;
};
const RecordDesc& describe(Tag<Circle>) {
  static const RecordDesc desc = record<Circle>("Circle", {required<&Circle::radius>("radius")});
  return desc;
}

struct LabelledBox {
  std::string text;
  std::optional<std::string> note;
};
const RecordDesc& describe(Tag<LabelledBox>) {
  static const RecordDesc desc = record<LabelledBox>("LabelledBox", {
      required<&LabelledBox::text>("text"),
      optional<&LabelledBox::note>("note").null_when_none().needs_element(),
  });
  return desc;
}

struct Shape : std::variant<Circle, LabelledBox> {
  using variant::variant;
};
const UnionDesc& describe(Tag<Shape>) {
  static const UnionDesc desc = tagged_union<Shape>("Shape", "type", {{"circle"}, {"labelled_box"}});
  return desc;
}

struct Holder {
  nlohmann::json any;
  std::optional<nlohmann::json> extra;
  std::vector<Shape> shapes;
  std::optional<Fields> nested;
};
const RecordDesc& describe(Tag<Holder>) {
  static const RecordDesc desc = record<Holder>("Holder", {
      required<&Holder::any>("any"),
      optional<&Holder::extra>("extra"),
      defaulted<&Holder::shapes>("shapes"),
      optional<&Holder::nested>("nested"),
  });
  return desc;
}

struct Edges {
  std::optional<std::string> first;
  std::string middle;
  std::optional<std::string> last;
};
const RecordDesc& describe(Tag<Edges>) {
  static const RecordDesc desc = record<Edges>("Edges", {
      optional<&Edges::first>("first"),
      required<&Edges::middle>("middle"),
      optional<&Edges::last>("last"),
  });
  return desc;
}

struct Secretive {
  std::string user;
  std::string token;
  std::optional<std::string> spare;
};
const RecordDesc& describe(Tag<Secretive>) {
  static const RecordDesc desc = record<Secretive>("Secretive", {
      required<&Secretive::user>("user"),
      required<&Secretive::token>("token").secret(),
      optional<&Secretive::spare>("spare").secret().null_when_none(),
  });
  return desc;
}

std::string kind_name(ReadErrorKind kind) {
  switch (kind) {
    case ReadErrorKind::EndOfInput: return "end_of_input";
    case ReadErrorKind::MalformedJson: return "malformed";
    case ReadErrorKind::InvalidType: return "invalid_type";
    case ReadErrorKind::InvalidValue: return "invalid_value";
    case ReadErrorKind::MissingField: return "missing_field";
    case ReadErrorKind::DuplicateField: return "duplicate_field";
    case ReadErrorKind::UnknownVariant: return "unknown_variant";
    case ReadErrorKind::InvalidLength: return "invalid_length";
    case ReadErrorKind::TrailingCharacters: return "trailing";
    case ReadErrorKind::RecursionLimitExceeded: return "recursion";
  }
  return "?";
}

// The rewritten text, or "<kind>: <reason>" (without the position).
template <class T>
std::string outcome(const Result<T, ReadError>& read) {
  if (read) return to_text(*read);
  return kind_name(read.error().kind) + ": " + read.error().reason;
}

// expected_from_value: empty when the command-argument path gives the same; "-" when it does not apply (the
// input is not JSON at all, so the bridge never hands it on). The value path parses the input with the kit's
// own generic reader, as the IPC bridge does.
struct Row {
  std::string_view input;
  std::string_view expected;
  std::string_view expected_from_value = {};
};

template <class T>
void check_rows(std::initializer_list<Row> rows) {
  for (const Row& row : rows) {
    EXPECT_EQ(outcome(parse<T>(row.input)), row.expected) << "text: " << row.input;
    if (row.expected_from_value == "-") continue;
    const std::string_view expected = row.expected_from_value.empty() ? row.expected : row.expected_from_value;
    const auto value = parse<nlohmann::json>(row.input);
    ASSERT_TRUE(value.ok()) << row.input;
    EXPECT_EQ(outcome(from_value<T>(*value)), expected) << "value: " << row.input;
  }
}

constexpr std::string_view kMinimalFields = R"({"text":"a","label":null,"tags":[],"flag":false})";

TEST(JsonKit, FieldPresenceAndKeys) {
  check_rows<Fields>({
      {R"({"text":"a"})", kMinimalFields},
      {R"({"text":"a","note":"n","label":"l","tags":["x","y"],"flag":true,"color":"dark_blue"})",
       R"({"text":"a","note":"n","label":"l","tags":["x","y"],"flag":true,"color":"dark_blue"})"},
      {R"({"zzz":{"deep":[1,2,{"x":null}]},"text":"a","other":null})", kMinimalFields},
      {R"({"text":"a","note":null,"label":null,"color":null})", kMinimalFields},
      {R"({"text":"a","tags":[]})", kMinimalFields},
      {R"({})", "missing_field: missing field `text`"},
      {R"({"text":"a","text":"b"})", "duplicate_field: duplicate field `text`",
       R"({"text":"b","label":null,"tags":[],"flag":false})"},
      {R"({"text":"a","note":null,"note":"x"})", "duplicate_field: duplicate field `note`",
       R"({"text":"a","note":"x","label":null,"tags":[],"flag":false})"},
      {R"({"text":null})", "invalid_type: invalid type: null, expected a string"},
      {R"({"text":"a","tags":null})", "invalid_type: invalid type: null, expected a sequence"},
      {R"({"text":"a","flag":null})", "invalid_type: invalid type: null, expected a boolean"},
      {R"({"text":"a","flag":"true"})", R"(invalid_type: invalid type: string "true", expected a boolean)"},
      {R"({"text":"a","flag":1})", "invalid_type: invalid type: integer `1`, expected a boolean"},
      {R"({"text":"a","tags":["x",3]})", "invalid_type: invalid type: integer `3`, expected a string"},
      {R"({"text":{}})", "invalid_type: invalid type: map, expected a string"},
      {R"({"text":[]})", "invalid_type: invalid type: sequence, expected a string"},
      // When several members are wrong, text reports the first in its order, a parsed value the first by key.
      {R"({"text":1,"flag":2})", "invalid_type: invalid type: integer `1`, expected a string",
       "invalid_type: invalid type: integer `2`, expected a boolean"},
  });
}

TEST(JsonKit, Enumerations) {
  check_rows<Fields>({
      {R"({"text":"a","color":"red"})", R"({"text":"a","label":null,"tags":[],"flag":false,"color":"red"})"},
      {R"({"text":"a","color":"RED"})", "unknown_variant: unknown variant `RED`, expected `red` or `dark_blue`"},
      {R"({"text":"a","color":" red"})", "unknown_variant: unknown variant ` red`, expected `red` or `dark_blue`"},
      {R"({"text":"a","color":{"red":null}})", R"({"text":"a","label":null,"tags":[],"flag":false,"color":"red"})"},
      {R"({"text":"a","color":{"red":1}})", "invalid_type: invalid type: integer `1`, expected unit"},
      {R"({"text":"a","color":3})", "invalid_type: expected value",
       "invalid_type: invalid type: integer `3`, expected string or map"},
      {R"({"text":"a","color":["red"]})", "invalid_type: expected value",
       "invalid_type: invalid type: sequence, expected string or map"},
      {R"({"text":"a","color":{"red":null,"dark_blue":null}})", "invalid_type: expected value",
       "invalid_value: invalid value: map, expected map with a single key"},
  });
  EXPECT_EQ(enum_text(Color::kDarkBlue), "dark_blue");
}

TEST(JsonKit, ArrayForm) {
  check_rows<Fields>({
      {R"(["a","n","l",["x"],true,"red"])", R"({"text":"a","note":"n","label":"l","tags":["x"],"flag":true,"color":"red"})"},
      {R"(["a"])", kMinimalFields},
      {R"(["a",null,null])", kMinimalFields},
      {R"([])", "invalid_length: invalid length 0, expected struct Fields with 6 elements"},
      {R"(["a",null,null,[],false,null,1])", "trailing: trailing characters",
       "invalid_length: invalid length 7, expected fewer elements in array"},
      {R"(["a",])", "trailing: trailing comma", "-"},
      {R"(["a",null,null,null])", "invalid_type: invalid type: null, expected a sequence"},
  });
  // A required field after optional ones is named by its own position, not by the count of elements read.
  check_rows<Edges>({
      {R"([])", "invalid_length: invalid length 1, expected struct Edges with 3 elements"},
      {R"([null,"m"])", R"({"middle":"m"})"},
  });
}

TEST(JsonKit, DocumentShapeAndSyntax) {
  check_rows<Fields>({
      {R"("a")", R"(invalid_type: invalid type: string "a", expected struct Fields)"},
      {"null", "invalid_type: invalid type: null, expected struct Fields"},
      {"3", "invalid_type: invalid type: integer `3`, expected struct Fields"},
      {"{\"text\":\"a\"} \n\t\r ", kMinimalFields},
      {R"({"text":"a"} x)", "trailing: trailing characters", "-"},
      {R"({"text":"a"},)", "trailing: trailing characters", "-"},
      {R"({"text":"a"}{})", "trailing: trailing characters", "-"},
      {"", "end_of_input: EOF while parsing a value", "-"},
      {R"({"text":"a")", "end_of_input: EOF while parsing an object", "-"},
      {R"({"text":"a)", "end_of_input: EOF while parsing a string", "-"},
      {R"({"text" "a"})", "malformed: expected `:`", "-"},
      {R"({"text":"a" "flag":true})", "malformed: expected `,` or `}`", "-"},
      {R"({"text":"a",})", "trailing: trailing comma", "-"},
      {R"({text:"a"})", "malformed: key must be a string", "-"},
      {R"({"text":tru})", "malformed: expected ident", "-"},
      {R"({"text":+1})", "malformed: expected value", "-"},
      {R"({"zzz":[1 2],"text":"a"})", "malformed: expected `,` or `]`", "-"},
      {R"({"zzz":01,"text":"a"})", "malformed: invalid number", "-"},
      {R"({"zzz":1.,"text":"a"})", "malformed: invalid number", "-"},
      {R"({"zzz":1e,"text":"a"})", "malformed: invalid number", "-"},
  });
}

TEST(JsonKit, Strings) {
  check_rows<Fields>({
      // Escapes are resolved on reading; writing escapes only quote, backslash and control characters.
      {R"({"text":"tab\t q\" b\\ \u0001 \u00e9 \/ \ud83d\ude00 \u007f"})",
       "{\"text\":\"tab\\t q\\\" b\\\\ \\u0001 \xC3\xA9 / \xF0\x9F\x98\x80 \x7F\",\"label\":null,\"tags\":[],\"flag\":false}"},
      {"{\"text\":\"\\b\\f\\n\\r\\u001f\"}", R"({"text":"\b\f\n\r\u001f","label":null,"tags":[],"flag":false})"},
      {R"({"text":"\x"})", "malformed: invalid escape", "-"},
      {R"({"text":"\u12G4"})", "malformed: invalid escape", "-"},
      {R"({"text":"\ud800x"})", "malformed: unexpected end of hex escape", "-"},
      {R"({"text":"\ud800\u0041"})", "malformed: lone leading surrogate in hex escape", "-"},
      {R"({"text":"\udc00"})", "malformed: lone leading surrogate in hex escape", "-"},
      {"{\"text\":\"a\x01\"}", "malformed: control character (\\u0000-\\u001F) found while parsing a string", "-"},
      {"{\"text\":\"\xFF\"}", "malformed: invalid unicode code point", "-"},
      {"{\"text\":\"\xC3\"}", "malformed: invalid unicode code point", "-"},
      {"{\"text\":\"\xED\xA0\x80\"}", "malformed: invalid unicode code point", "-"},
      // Broken UTF-8 in a skipped value fails too: the whole body must be text.
      {"{\"zzz\":\"\xFF\",\"text\":\"a\"}", "malformed: invalid unicode code point", "-"},
  });
}

TEST(JsonKit, NumberClasses) {
  check_rows<Numbers>({
      {R"({"u32":4294967295,"i32":-2147483648,"u64":18446744073709551615,"i64":-9223372036854775808,"f32":3,"f64":0.1})",
       R"({"u32":4294967295,"i32":-2147483648,"u64":18446744073709551615,"i64":-9223372036854775808,"f32":3.0,"f64":0.1})"},
      {R"({"u32":3.0})", "invalid_type: invalid type: floating point `3.0`, expected u32"},
      {R"({"u32":3e0})", "invalid_type: invalid type: floating point `3.0`, expected u32"},
      {R"({"u32":-1})", "invalid_value: invalid value: integer `-1`, expected u32"},
      {R"({"u32":-0})", "invalid_type: invalid type: floating point `-0.0`, expected u32"},
      {R"({"u32":4294967296})", "invalid_value: invalid value: integer `4294967296`, expected u32"},
      {R"({"u32":"3"})", R"(invalid_type: invalid type: string "3", expected u32)"},
      {R"({"u32":1,"i32":2147483648})", "invalid_value: invalid value: integer `2147483648`, expected i32"},
      {R"({"u32":1,"i32":1,"u64":18446744073709551616})",
       "invalid_type: invalid type: floating point `1.8446744073709552e19`, expected u64"},
      {R"({"u32":1,"i32":1,"u64":1,"i64":9223372036854775808})",
       "invalid_value: invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"u32":1,"i32":1,"u64":1,"i64":1,"f32":1e39,"f64":1e-400})",
       R"({"u32":1,"i32":1,"u64":1,"i64":1,"f32":null,"f64":0.0})", "-"},
      {R"({"u32":1,"i32":1,"u64":1,"i64":1,"f32":1,"f64":1e400})", "invalid_value: number out of range", "-"},
      {R"({"u32":1,"i32":1,"u64":1,"i64":1,"f32":1,"f64":-1e400})", "invalid_value: number out of range", "-"},
  });
}

TEST(JsonKit, ShortestFloatOutput) {
  struct FloatRow {
    double f64;
    float f32;
    std::string_view expected;
  };
  const FloatRow rows[] = {
      {1e20, 16777217.0f, R"({"f32":16777216.0,"f64":1e20})"},
      {1.5e-7, 0.1f, R"({"f32":0.1,"f64":1.5e-7})"},
      {123456789012345680000.0, 1e13f, R"({"f32":1e13,"f64":1.2345678901234568e20})"},
      {0.0001, 1e12f, R"({"f32":1000000000000.0,"f64":0.0001})"},
      {0.00001, 0.000001f, R"({"f32":0.000001,"f64":0.00001})"},
      {0.000001, 0.0000001f, R"({"f32":1e-7,"f64":1e-6})"},
      {-0.0, -2.5f, R"({"f32":-2.5,"f64":-0.0})"},
      {1234567890123456.0, 1.0f / 3.0f, R"({"f32":0.33333334,"f64":1234567890123456.0})"},
      {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<float>::infinity(), R"({"f32":null,"f64":null})"},
  };
  for (const FloatRow& row : rows) {
    Numbers numbers;
    numbers.f64 = row.f64;
    numbers.f32 = row.f32;
    const std::string text = to_text(numbers);
    EXPECT_EQ(text.substr(text.find("\"f32\"")), std::string(row.expected).substr(1)) << row.f64;
    // Every finite value reads back as the same value.
    if (std::isfinite(row.f64) && std::isfinite(row.f32)) {
      const auto back = parse<Numbers>(text);
      ASSERT_TRUE(back.ok()) << text;
      EXPECT_EQ(back->f64, row.f64);
      EXPECT_EQ(back->f32, row.f32);
    }
  }
}

TEST(JsonKit, TaggedUnions) {
  check_rows<Shape>({
      {R"({"type":"circle","radius":2})", R"({"type":"circle","radius":2.0})"},
      {R"({"radius":2,"extra":[1],"type":"circle"})", R"({"type":"circle","radius":2.0})"},
      {R"({"type":"labelled_box","text":"t"})", R"({"type":"labelled_box","text":"t","note":null})"},
      {R"({"type":"square"})", "unknown_variant: unknown variant `square`, expected `circle` or `labelled_box`"},
      {R"({"type":"Circle","radius":1})", "unknown_variant: unknown variant `Circle`, expected `circle` or `labelled_box`"},
      {R"({"radius":2})", "missing_field: missing field `type`"},
      {R"({"type":"circle","type":"circle","radius":1})", "duplicate_field: duplicate field `type`",
       R"({"type":"circle","radius":1.0})"},
      {R"({"type":1})", "invalid_type: invalid type: integer `1`, expected variant identifier"},
      {R"({"type":"circle"})", "missing_field: missing field `radius`"},
      {R"({"type":"circle","radius":1,"radius":2})", "duplicate_field: duplicate field `radius`",
       R"({"type":"circle","radius":2.0})"},
      {R"({"type":"circle","radius":"x"})", R"(invalid_type: invalid type: string "x", expected f64)"},
      {R"(["labelled_box","t",null])", R"({"type":"labelled_box","text":"t","note":null})"},
      {R"(["labelled_box","t"])",
       "invalid_length: invalid length 1, expected struct variant Shape::LabelledBox with 2 elements"},
      {R"(["circle",1,2])", "invalid_length: invalid length 2, expected 1 element in sequence"},
      {R"([])", "missing_field: missing field `type`"},
      {R"("circle")", R"(invalid_type: invalid type: string "circle", expected internally tagged enum Shape)"},
      {R"({"type":"circle","radius":1,"x":[})", "malformed: expected value", "-"},
  });
}

TEST(JsonKit, AnyValuesAndNesting) {
  check_rows<Holder>({
      {R"({"any":null})", R"({"any":null,"shapes":[]})"},
      {R"({"any":{"b":1,"a":[1.50,"s",null,true,-2,1e2]},"extra":null})",
       R"({"any":{"a":[1.5,"s",null,true,-2,100.0],"b":1},"shapes":[]})"},
      {R"({"any":1,"extra":{"k":"v"},"shapes":[{"type":"circle","radius":1}],"nested":["n"]})",
       R"({"any":1,"extra":{"k":"v"},"shapes":[{"type":"circle","radius":1.0}],"nested":{"text":"n","label":null,"tags":[],"flag":false}})"},
      {R"({"any":1,"nested":{"text":"n","color":"blue"}})",
       "unknown_variant: unknown variant `blue`, expected `red` or `dark_blue`"},
      {R"({"any":1,"shapes":[{"type":"circle","radius":1},{"type":"circle"}]})", "missing_field: missing field `radius`"},
  });
  // A repeated key in a generic value keeps its last value, as a parsed command argument does.
  EXPECT_EQ(to_text(*parse<nlohmann::json>(R"({"b":1,"a":2,"b":3})")), R"({"a":2,"b":3})");
}

// `levels` nested arrays around a 0.
std::string nested_arrays(int levels) {
  return std::string(static_cast<std::size_t>(levels), '[') + "0" + std::string(static_cast<std::size_t>(levels), ']');
}

TEST(JsonKit, NestingLimit) {
  // The record's own object is the first level.
  EXPECT_TRUE(parse<Holder>("{\"any\":" + nested_arrays(126) + "}").ok());
  const auto too_deep = parse<Holder>("{\"any\":" + nested_arrays(127) + "}");
  ASSERT_FALSE(too_deep.ok());
  EXPECT_EQ(too_deep.error().kind, ReadErrorKind::RecursionLimitExceeded);
  EXPECT_EQ(too_deep.error().reason, "recursion limit exceeded");
  // Unknown keys are skipped without the limit.
  EXPECT_TRUE(parse<Holder>("{\"zzz\":" + nested_arrays(5000) + ",\"any\":1}").ok());
  // Members kept aside for a tagged union count against it.
  EXPECT_TRUE(parse<Shape>("{\"zzz\":" + nested_arrays(126) + ",\"type\":\"circle\",\"radius\":1}").ok());
  EXPECT_FALSE(parse<Shape>("{\"zzz\":" + nested_arrays(127) + ",\"type\":\"circle\",\"radius\":1}").ok());
  // Generic values alone: 127 levels read, 128 do not, from text and from a parsed value.
  EXPECT_TRUE(parse<nlohmann::json>(nested_arrays(127)).ok());
  EXPECT_EQ(parse<nlohmann::json>(nested_arrays(128)).error().kind, ReadErrorKind::RecursionLimitExceeded);
  const nlohmann::json deep = nlohmann::json::parse(nested_arrays(128));
  EXPECT_EQ(from_value<nlohmann::json>(deep).error().kind, ReadErrorKind::RecursionLimitExceeded);
  EXPECT_TRUE(from_value<nlohmann::json>(deep[0]).ok());
}

TEST(JsonKit, FailuresCarryLineAndColumnFromTextOnly) {
  const auto from_text = parse<Fields>("{\n  \"text\": 1\n}");
  ASSERT_FALSE(from_text.ok());
  EXPECT_EQ(from_text.error().text(), "invalid type: integer `1`, expected a string at line 2 column 11");
  const auto missing = parse<Fields>("{}");
  EXPECT_EQ(missing.error().text(), "missing field `text` at line 1 column 2");
  const auto syntax = parse<Fields>("{\"text\":\"a\"\n x");
  EXPECT_EQ(syntax.error().text(), "expected `,` or `}` at line 2 column 2");
  const auto from_args = from_value<Fields>(nlohmann::json{{"text", 1}});
  EXPECT_EQ(from_args.error().text(), "invalid type: integer `1`, expected a string");
}

TEST(JsonKit, WritingRules) {
  // Left-out fields leave no key and no stray comma, first or last.
  EXPECT_EQ(to_text(Edges{}), R"({"middle":""})");
  EXPECT_EQ(to_text(Edges{"f", "m", "l"}), R"({"first":"f","middle":"m","last":"l"})");
  // A generic value has its keys in byte order; written text keeps declaration order.
  Fields fields;
  fields.text = "a";
  fields.note = "n";
  EXPECT_EQ(to_text(to_value(fields)), R"({"flag":false,"label":null,"note":"n","tags":[],"text":"a"})");
  EXPECT_EQ(to_raw(fields).text, R"({"text":"a","note":"n","label":null,"tags":[],"flag":false})");
  EXPECT_EQ(to_text(to_value(Shape{LabelledBox{"t", std::nullopt}})), R"({"note":null,"text":"t","type":"labelled_box"})");
  // Texts the program built with broken UTF-8 still make valid JSON.
  EXPECT_EQ(to_text(std::string("a\xFF" "b")), "\"a\xEF\xBF\xBD" "b\"");
}

TEST(JsonKit, DebugDumpsHideSecrets) {
  const Secretive record{"ann", "tok-123", "spare-456"};
  EXPECT_EQ(debug_text(record), R"({"user":"ann","token":"<redacted>","spare":"<redacted>"})");
  EXPECT_EQ(debug_text(Secretive{"ann", "tok", std::nullopt}), R"({"user":"ann","token":"<redacted>","spare":null})");
  // The real writers keep the values: they are what goes to the service.
  EXPECT_EQ(to_text(record), R"({"user":"ann","token":"tok-123","spare":"spare-456"})");
  // Nested in a list, still hidden.
  EXPECT_EQ(debug_text(std::vector<Secretive>{record}).find("tok-123"), std::string::npos);
}

TEST(JsonKit, ScalarsAndListsAtTopLevel) {
  EXPECT_EQ(*parse<std::uint8_t>(" 7 "), 7);
  EXPECT_EQ(parse<std::uint8_t>("256").error().reason, "invalid value: integer `256`, expected u8");
  EXPECT_EQ(outcome(parse<std::vector<Edges>>(R"([{"middle":"a"},[null,"b"]])")), R"([{"middle":"a"},{"middle":"b"}])");
  EXPECT_EQ(parse<std::vector<Edges>>("{}").error().reason, "invalid type: map, expected a sequence");
  EXPECT_EQ(outcome(from_value<std::map<std::string, Color>>(nlohmann::json{{"b", "red"}, {"a", "dark_blue"}})),
            R"({"a":"dark_blue","b":"red"})");
}

}  // namespace
}  // namespace voro::protocol::json
