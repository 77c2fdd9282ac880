#include "protocol/json/unknown_keys.h"

namespace voro::protocol::json {
namespace {

thread_local std::vector<std::string>* traced_keys = nullptr;

}  // namespace

UnknownKeyTrace::UnknownKeyTrace(std::vector<std::string>& keys) : outer_(traced_keys) { traced_keys = &keys; }

UnknownKeyTrace::~UnknownKeyTrace() { traced_keys = outer_; }

void note_unknown_key(std::string_view key) {
  if (traced_keys != nullptr) traced_keys->emplace_back(key);
}

}  // namespace voro::protocol::json
