#pragma once
// Noting what a read leaves unread: while an UnknownKeyTrace lives on a thread, every record read on that thread
// appends the key of each member that no field of its record reads, at any depth. A check holds the arguments a
// sender passes against what a command reads with it; reading itself is unchanged.
//
//   std::vector<std::string> unknown;
//   {
//     json::UnknownKeyTrace trace(unknown);
//     auto edits = json::from_value<CalendarEdits>(value);   // {"start_iso": ...} leaves "start_iso" in unknown
//   }

#include <string>
#include <string_view>
#include <vector>

namespace voro::protocol::json {

class UnknownKeyTrace {
 public:
  explicit UnknownKeyTrace(std::vector<std::string>& keys);
  ~UnknownKeyTrace();
  UnknownKeyTrace(const UnknownKeyTrace&) = delete;
  UnknownKeyTrace& operator=(const UnknownKeyTrace&) = delete;

 private:
  std::vector<std::string>* outer_;
};

// Called by the record reader for a member it skips as unknown.
void note_unknown_key(std::string_view key);

}  // namespace voro::protocol::json
