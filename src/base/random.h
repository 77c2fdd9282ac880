#pragma once
// Random bytes and ids from the system's cryptographic generator.

#include <cstddef>
#include <string>
#include <vector>

namespace voro {

std::vector<unsigned char> random_bytes(std::size_t count);
// A random version-4 UUID in lower case with hyphens (36 characters).
std::string new_uuid_v4();

}  // namespace voro
