#pragma once

#include <string>

namespace voro {

// The persistent id of this installation, sent with every sign-in and token request. Any non-blank text in
// the device_id file is the id; otherwise a new UUID is generated and stored (a failed write is ignored).
std::string device_id();

}  // namespace voro
