#pragma once
// Applications that are never captured: password managers, the system keychain and this application itself.

#include <set>
#include <string>
#include <string_view>

namespace voro::context {

class Blocklist {
 public:
  static Blocklist with_defaults();

  // The bundle id is compared exactly; otherwise the whole name, with ASCII letters lower-cased.
  bool is_blocked(std::string_view bundle_id, std::string_view app_name) const;

 private:
  std::set<std::string, std::less<>> bundle_ids_;
  std::set<std::string, std::less<>> names_;
};

}  // namespace voro::context
