#include "webapp/package_info.h"

#include <fmt/format.h>

namespace voro::webapp {

std::string Version::to_string() const { return fmt::format("{}.{}.{}", major, minor, patch); }

}  // namespace voro::webapp
