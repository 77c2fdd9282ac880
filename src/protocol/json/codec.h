#pragma once
// How each C++ value type is read and written: Codec<T> has read(Source&, T&), write(Writer&, const T&) and
// to_value(const T&). Records, enumerations and unions go through their descriptor tables; the rest is here.
// Readers always fill a value-initialised object, so absent optional and defaulted fields keep their initial
// value without extra work.

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/json/descriptor.h"
#include "protocol/json/read_error.h"
#include "protocol/json/source.h"
#include "protocol/json/writer.h"

namespace voro::protocol::json {

template <class T>
concept DescribedRecord = requires {
  { describe(Tag<T>{}) } -> std::same_as<const RecordDesc&>;
};
template <class T>
concept DescribedEnum = std::is_enum_v<T> && requires {
  { describe(Tag<T>{}) } -> std::same_as<const EnumDesc&>;
};
template <class T>
concept DescribedUnion = requires {
  { describe(Tag<T>{}) } -> std::same_as<const UnionDesc&>;
};

// The generic operations behind the descriptor tables (codec.cpp).
void read_record(Source& source, const RecordDesc& desc, void* record);
void write_record(Writer& writer, const RecordDesc& desc, const void* record);
// The record's keys and values into the object the writer has open.
void write_record_members(Writer& writer, const RecordDesc& desc, const void* record);
nlohmann::json record_to_value(const RecordDesc& desc, const void* record);
void read_union(Source& source, const UnionDesc& desc, void* value);
void write_union(Writer& writer, const UnionDesc& desc, const void* value);
nlohmann::json union_to_value(const UnionDesc& desc, const void* value);
std::size_t read_enum(Source& source, const EnumDesc& desc);

// Consumes the next value and names it for an invalid-type reason ("null", "integer `3`", "map", ...).
std::string take_unexpected(Source& source);

std::uint64_t read_unsigned(Source& source, std::uint64_t max, std::string_view expected);
std::int64_t read_signed(Source& source, std::int64_t min, std::int64_t max, std::string_view expected);
double read_float(Source& source, std::string_view expected);
// An f32 from the double read: a finite value beyond the float range becomes infinite (a plain cast of it is
// undefined), which is then written as null.
float narrow_to_float(double value);

void read_any(Source& source, nlohmann::json& out);
void write_any(Writer& writer, const nlohmann::json& value);

template <class T>
struct Codec;

template <>
struct Codec<std::string> {
  static void read(Source& source, std::string& out) {
    if (source.peek() != JsonType::String) throw invalid_type(take_unexpected(source), "a string");
    out.assign(source.read_string());
  }
  static void write(Writer& writer, const std::string& value) { writer.string(value); }
  static nlohmann::json to_value(const std::string& value) { return value; }
};

template <>
struct Codec<bool> {
  static void read(Source& source, bool& out) {
    if (source.peek() != JsonType::Bool) throw invalid_type(take_unexpected(source), "a boolean");
    out = source.read_bool();
  }
  static void write(Writer& writer, bool value) { writer.boolean(value); }
  static nlohmann::json to_value(bool value) { return value; }
};

// Integers take only a JSON integer within their range: "u8" .. "u64", "i8" .. "i64" name them in reasons.
template <std::integral T>
  requires(!std::same_as<T, bool>)
struct Codec<T> {
  static constexpr std::string_view kName = std::is_signed_v<T>
      ? (sizeof(T) == 1 ? "i8" : sizeof(T) == 2 ? "i16" : sizeof(T) == 4 ? "i32" : "i64")
      : (sizeof(T) == 1 ? "u8" : sizeof(T) == 2 ? "u16" : sizeof(T) == 4 ? "u32" : "u64");
  static void read(Source& source, T& out) {
    if constexpr (std::is_signed_v<T>) {
      out = static_cast<T>(
          read_signed(source, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), kName));
    } else {
      out = static_cast<T>(read_unsigned(source, std::numeric_limits<T>::max(), kName));
    }
  }
  static void write(Writer& writer, T value) {
    if constexpr (std::is_signed_v<T>) {
      writer.signed_integer(value);
    } else {
      writer.unsigned_integer(value);
    }
  }
  static nlohmann::json to_value(T value) { return value; }
};

// Floats take any JSON number; an f32 beyond its range becomes an infinity. Not finite values write null.
template <>
struct Codec<double> {
  static void read(Source& source, double& out) { out = read_float(source, "f64"); }
  static void write(Writer& writer, double value) { writer.float64(value); }
  static nlohmann::json to_value(double value) {
    return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
  }
};

template <>
struct Codec<float> {
  static void read(Source& source, float& out) { out = narrow_to_float(read_float(source, "f32")); }
  static void write(Writer& writer, float value) { writer.float32(value); }
  static nlohmann::json to_value(float value) {
    return std::isfinite(value) ? nlohmann::json(static_cast<double>(value)) : nlohmann::json(nullptr);
  }
};

// Any JSON value, held as read (objects with their keys in byte order, the last of repeated keys kept).
template <>
struct Codec<nlohmann::json> {
  static void read(Source& source, nlohmann::json& out) { read_any(source, out); }
  static void write(Writer& writer, const nlohmann::json& value) { write_any(writer, value); }
  static nlohmann::json to_value(const nlohmann::json& value) { return value; }
};

// null reads none; none writes null (a record field may leave the key out instead, by its rule).
template <class T>
struct Codec<std::optional<T>> {
  static void read(Source& source, std::optional<T>& out) {
    if (source.peek() == JsonType::Null) {
      source.read_null();
      out.reset();
      return;
    }
    Codec<T>::read(source, out.emplace());
  }
  static void write(Writer& writer, const std::optional<T>& value) {
    if (value) {
      Codec<T>::write(writer, *value);
    } else {
      writer.null();
    }
  }
  static nlohmann::json to_value(const std::optional<T>& value) {
    return value ? Codec<T>::to_value(*value) : nlohmann::json(nullptr);
  }
};

// A list reads from a JSON array only: null is not an empty list.
template <class T>
struct Codec<std::vector<T>> {
  static void read(Source& source, std::vector<T>& out) {
    if (source.peek() != JsonType::Array) throw invalid_type(take_unexpected(source), "a sequence");
    source.begin_array();
    while (source.next_element()) {
      if constexpr (std::same_as<T, bool>) {
        bool item = false;
        Codec<bool>::read(source, item);
        out.push_back(item);
      } else {
        Codec<T>::read(source, out.emplace_back());
      }
    }
  }
  static void write(Writer& writer, const std::vector<T>& value) {
    writer.begin_array();
    for (const auto& item : value) {
      writer.element();
      Codec<T>::write(writer, item);
    }
    writer.end_array();
  }
  static nlohmann::json to_value(const std::vector<T>& value) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& item : value) out.push_back(Codec<T>::to_value(item));
    return out;
  }
};

// A JSON object with texts as keys; a repeated key keeps its last value. Written in key order.
template <class T>
struct Codec<std::map<std::string, T>> {
  static void read(Source& source, std::map<std::string, T>& out) {
    if (source.peek() != JsonType::Object) throw invalid_type(take_unexpected(source), "a map");
    source.begin_object();
    std::string_view key;
    while (source.next_key(key)) {
      T item{};
      const std::string owned_key(key);  // the view ends with the next read
      Codec<T>::read(source, item);
      out.insert_or_assign(owned_key, std::move(item));
    }
  }
  static void write(Writer& writer, const std::map<std::string, T>& value) {
    writer.begin_object();
    for (const auto& [key, item] : value) {
      writer.key(key);
      Codec<T>::write(writer, item);
    }
    writer.end_object();
  }
  static nlohmann::json to_value(const std::map<std::string, T>& value) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, item] : value) out[key] = Codec<T>::to_value(item);
    return out;
  }
};

template <DescribedEnum E>
struct Codec<E> {
  static void read(Source& source, E& out) { out = static_cast<E>(read_enum(source, describe(Tag<E>{}))); }
  static void write(Writer& writer, E value) { writer.string(text(value)); }
  static nlohmann::json to_value(E value) { return std::string(text(value)); }
  static std::string_view text(E value) { return describe(Tag<E>{}).texts.at(static_cast<std::size_t>(value)); }
};

template <DescribedRecord R>
struct Codec<R> {
  static void read(Source& source, R& out) { read_record(source, describe(Tag<R>{}), &out); }
  static void write(Writer& writer, const R& value) { write_record(writer, describe(Tag<R>{}), &value); }
  static nlohmann::json to_value(const R& value) { return record_to_value(describe(Tag<R>{}), &value); }
};

template <DescribedUnion U>
struct Codec<U> {
  static void read(Source& source, U& out) { read_union(source, describe(Tag<U>{}), &out); }
  static void write(Writer& writer, const U& value) { write_union(writer, describe(Tag<U>{}), &value); }
  static nlohmann::json to_value(const U& value) { return union_to_value(describe(Tag<U>{}), &value); }
};

}  // namespace voro::protocol::json
