#pragma once
// The pull tokenizer over JSON text. It validates as it goes (UTF-8, escapes and surrogate pairs, the number
// grammar, the nesting limit) and hands out strings as views into the input when they hold no escape, so a
// record is built in one pass without an intermediate tree.

#include <cstddef>
#include <string>
#include <string_view>

#include "protocol/json/read_error.h"
#include "protocol/json/source.h"

namespace voro::protocol::json {

class Tokenizer final : public Source {
 public:
  explicit Tokenizer(std::string_view text) : text_(text) {}

  JsonType peek() override;
  void read_null() override;
  bool read_bool() override;
  Number read_number() override;
  std::string_view read_string() override;
  void begin_array() override;
  bool next_element() override;
  void begin_object() override;
  bool next_key(std::string_view& key) override;
  void skip_value() override { skip(false); }
  void skip_value_within_limit() override { skip(true); }
  std::unique_ptr<Source> content_clone() const override;
  bool reads_text() const override { return true; }

  // After the document only whitespace (space, tab, line feed, carriage return) may follow.
  void finish();
  // Stamps a failure raised by a reader with the place where reading stopped.
  void locate(ReadError& error) const;

 private:
  int next_char();  // skips whitespace; the next byte, or -1 at the end
  void at_value();  // skips whitespace and the colon that follows a key
  void enter();     // counts one more level of nesting
  void expect_literal(std::string_view rest);
  std::size_t utf8_sequence_length();
  void decode_escape();
  unsigned hex4();
  void skip_key(int c);
  void skip(bool within_limit);
  [[noreturn]] void fail(ReadErrorKind kind, std::string_view reason, std::size_t index) const;

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  bool first_ = false;          // no member or element read yet in the innermost open container
  bool pending_colon_ = false;  // a key was read; its colon comes before the value
  std::string scratch_;         // strings that held escapes, decoded
  std::string skip_stack_;      // closing brackets of the containers a skip is inside
};

}  // namespace voro::protocol::json
