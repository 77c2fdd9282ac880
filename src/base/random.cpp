#include "base/random.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

#include <fmt/format.h>

namespace voro {

// Straight from the kernel's generator: the bytes are needed from the first moments of start-up (the bridge's
// token), and a cryptography library's generator would load and set up its whole algorithm registry for them.
std::vector<unsigned char> random_bytes(std::size_t count) {
  std::vector<unsigned char> bytes(count);
  for (std::size_t filled = 0; filled < count;) {
    const ssize_t got = getrandom(bytes.data() + filled, count - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    // The system generator failing leaves nothing safe to fall back to.
    if (got <= 0) throw std::runtime_error("random generator unavailable");
    filled += static_cast<std::size_t>(got);
  }
  return bytes;
}

std::string new_uuid_v4() {
  auto b = random_bytes(16);
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  return fmt::format("{:02x}{:02x}{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}",
                     b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                     b[15]);
}

}  // namespace voro
