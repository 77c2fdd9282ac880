#include "base/build_time_scale.h"

namespace voro {

int build_time_scale() { return VORO_BUILD_TIME_SCALE; }

}  // namespace voro
