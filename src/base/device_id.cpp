#include "base/device_id.h"

#include "base/app_paths.h"
#include "base/atomic_file.h"
#include "base/random.h"
#include "base/text.h"

namespace voro {

std::string device_id() {
  const auto path = app_support_path(kDeviceIdFileName);
  if (auto stored = read_owned_file(path, kDeviceIdFileLimit); stored && is_valid_utf8(*stored)) {
    const auto id = trim(*stored);
    if (!id.empty()) return std::string(id);
  }
  auto id = new_uuid_v4();
  (void)write_file_atomically(path, id, kUserOnlyMode);
  return id;
}

}  // namespace voro
