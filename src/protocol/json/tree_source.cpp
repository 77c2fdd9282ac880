#include "protocol/json/tree_source.h"

#include <stdexcept>

#include "protocol/json/read_error.h"

namespace voro::protocol::json {
namespace {

// Whether `value` nests more containers than `allowed`, the value itself counting as one when it is a container.
// Stops descending at the limit, so its own depth stays bounded.
bool nests_deeper(const nlohmann::json& value, int allowed) {
  if (!value.is_structured()) return false;
  if (allowed == 0) return true;
  for (const auto& child : value) {
    if (nests_deeper(child, allowed - 1)) return true;
  }
  return false;
}

}  // namespace

const nlohmann::json& TreeSource::take() {
  if (next_ == nullptr) throw std::logic_error("json reader consumed a value twice");
  const nlohmann::json& value = *next_;
  next_ = nullptr;
  return value;
}

JsonType TreeSource::peek() {
  if (next_ == nullptr) throw std::logic_error("json reader peeked past a value");
  switch (next_->type()) {
    case nlohmann::json::value_t::boolean: return JsonType::Bool;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float: return JsonType::Number;
    case nlohmann::json::value_t::string: return JsonType::String;
    case nlohmann::json::value_t::array: return JsonType::Array;
    case nlohmann::json::value_t::object: return JsonType::Object;
    default: return JsonType::Null;  // null; binary and discarded values never come from parsed JSON
  }
}

Number TreeSource::read_number() {
  const nlohmann::json& value = take();
  if (value.is_number_unsigned()) return {Number::Class::Unsigned, value.get<std::uint64_t>()};
  if (value.is_number_integer()) {
    // Values built in code hold non-negative integers as signed; their class is still Unsigned.
    const auto signed_value = value.get<std::int64_t>();
    if (signed_value >= 0) return {Number::Class::Unsigned, static_cast<std::uint64_t>(signed_value)};
    return {Number::Class::Signed, 0, signed_value};
  }
  return {Number::Class::Float, 0, 0, value.get<double>()};
}

void TreeSource::enter() {
  const nlohmann::json& container = take();
  if (static_cast<int>(open_.size()) >= kMaxDepth) {
    throw ReadError{ReadErrorKind::RecursionLimitExceeded, "recursion limit exceeded"};
  }
  open_.push_back({&container, container.cbegin()});
}

bool TreeSource::next_element() {
  Frame& frame = open_.back();
  if (frame.next == frame.container->cend()) {
    open_.pop_back();
    return false;
  }
  next_ = &*frame.next;
  ++frame.next;
  return true;
}

bool TreeSource::next_key(std::string_view& key) {
  Frame& frame = open_.back();
  if (frame.next == frame.container->cend()) {
    open_.pop_back();
    return false;
  }
  key = frame.next.key();
  next_ = &frame.next.value();
  ++frame.next;
  return true;
}

void TreeSource::skip_value_within_limit() {
  if (nests_deeper(*next_, kMaxDepth - static_cast<int>(open_.size()))) {
    throw ReadError{ReadErrorKind::RecursionLimitExceeded, "recursion limit exceeded"};
  }
  take();
}

std::unique_ptr<Source> TreeSource::content_clone() const {
  auto clone = std::make_unique<TreeSource>(*this);
  clone->content_ = true;
  return clone;
}

}  // namespace voro::protocol::json
