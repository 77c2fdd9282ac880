// The messages the service sends on the live-call and the dictation sockets: the first byte picks the socket.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol/dictation_stream.h"
#include "protocol/live_notes.h"
#include "record_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    voro::fuzz::read_and_round_trip<voro::protocol::live::CallStreamServerMessage>(text);
  } else {
    voro::fuzz::read_and_round_trip<voro::protocol::DictationStreamServerMessage>(text);
  }
  return 0;
}
