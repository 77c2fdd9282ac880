#pragma once
// The notch's shared state: the assistant state it and the tray show. Registered by the notch's start-up
// configuration; until then commands that need it are refused as asking for an unregistered state.

#include <mutex>

#include "base/voro_state.h"

namespace voro::notch {

struct NotchAppState {
  std::mutex mutex;
  VoroState state = VoroState::Idle;
};

}  // namespace voro::notch
