#pragma once
// The live call stream a capture belongs to. Every frame and health event of a capture names it, so the stream
// can drop what a previous stream's capture still delivers.

#include <cstdint>
#include <string>

namespace voro::audio {

struct CallStreamTarget {
  std::string call_id;
  std::uint64_t session_generation = 0;
  std::uint64_t stream_generation = 0;

  friend bool operator==(const CallStreamTarget&, const CallStreamTarget&) = default;
};

}  // namespace voro::audio
