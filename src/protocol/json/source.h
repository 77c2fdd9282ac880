#pragma once
// The pull interface every reader consumes. Two implementations: Tokenizer walks JSON text (response bodies,
// stream messages), TreeSource walks a value that is already parsed (command arguments). Readers written against
// this interface behave the same on both, apart from the few differences the value path implies (no duplicate
// keys, keys in byte order, no line and column).
//
// Failures are thrown as ReadError and caught by the entry points of record.h; they never leave the kit.

#include <cstdint>
#include <memory>
#include <string_view>

namespace voro::protocol::json {

enum class JsonType : std::uint8_t { Null, Bool, Number, String, Array, Object };

// A JSON number in the class it was written in: an integer without fraction or exponent that fits 64 bits is
// Unsigned (0 and above) or Signed (below 0); everything else, "-0" included, is Float.
struct Number {
  enum class Class : std::uint8_t { Unsigned, Signed, Float };
  Class cls = Class::Unsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
};

// Nesting deeper than this many arrays and objects fails with "recursion limit exceeded".
inline constexpr int kMaxDepth = 127;

class Source {
 public:
  virtual ~Source() = default;

  // The type of the next value, without consuming it.
  virtual JsonType peek() = 0;
  // Each consumes the next value, which must be of its type (callers peek first).
  virtual void read_null() = 0;
  virtual bool read_bool() = 0;
  virtual Number read_number() = 0;
  // The view stays valid until the next read.
  virtual std::string_view read_string() = 0;

  virtual void begin_array() = 0;
  // True when another element follows (read it next); false at the end, after which the array is consumed.
  virtual bool next_element() = 0;
  virtual void begin_object() = 0;
  // True with the member's key when another member follows (read or skip its value next); false at the end.
  // The key view stays valid until the next read.
  virtual bool next_key(std::string_view& key) = 0;

  // Skips the next value whole. Unknown keys are skipped without the depth limit; values kept aside for a
  // tagged union count against it.
  virtual void skip_value() = 0;
  virtual void skip_value_within_limit() = 0;

  // An independent reader at this reader's current place, marked as reading buffered content: a tagged union
  // reads its object twice, first to find the tag, then as the chosen variant.
  virtual std::unique_ptr<Source> content_clone() const = 0;

  // True for the text tokenizer: unit enumerations then follow the text reader's rules.
  virtual bool reads_text() const = 0;
  bool reads_content() const { return content_; }

 protected:
  bool content_ = false;
};

}  // namespace voro::protocol::json
