#pragma once
// Owning references to the accessibility library's objects, and the state test every search of a tree asks.

#include <atspi/atspi.h>

#include <memory>

namespace voro::platform::linux_adapter {

struct Unref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <class T>
using Ref = std::unique_ptr<T, Unref>;

inline bool has_state(AtspiAccessible* accessible, AtspiStateType state) {
  Ref<AtspiStateSet> states(atspi_accessible_get_state_set(accessible));
  return states && atspi_state_set_contains(states.get(), state);
}

}  // namespace voro::platform::linux_adapter
