#pragma once
// Reads from a value that is already parsed: the arguments the web interface passes to a command. Objects are
// visited in ascending byte order of their keys (the value's own order), and a key cannot repeat.

#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/json/source.h"

namespace voro::protocol::json {

class TreeSource final : public Source {
 public:
  explicit TreeSource(const nlohmann::json& root) : next_(&root) {}

  JsonType peek() override;
  void read_null() override { take(); }
  bool read_bool() override { return take().get<bool>(); }
  Number read_number() override;
  std::string_view read_string() override { return take().get_ref<const std::string&>(); }
  void begin_array() override { enter(); }
  bool next_element() override;
  void begin_object() override { enter(); }
  bool next_key(std::string_view& key) override;
  void skip_value() override { take(); }
  void skip_value_within_limit() override;
  std::unique_ptr<Source> content_clone() const override;
  bool reads_text() const override { return false; }

 private:
  struct Frame {
    const nlohmann::json* container;
    nlohmann::json::const_iterator next;
  };
  const nlohmann::json& take();
  void enter();

  const nlohmann::json* next_;  // the value the next read consumes; null once consumed
  std::vector<Frame> open_;
};

}  // namespace voro::protocol::json
