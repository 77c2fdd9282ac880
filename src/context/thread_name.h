#pragma once
// Names the calling thread for debuggers and process listings. The kernel keeps 15 bytes of a name.

#include <pthread.h>

#include <string>
#include <string_view>

namespace voro::context {

inline void name_current_thread(std::string_view name) {
  constexpr std::size_t kMaxNameBytes = 15;
  const std::string kept(name.substr(0, kMaxNameBytes));
  pthread_setname_np(pthread_self(), kept.c_str());
}

}  // namespace voro::context
