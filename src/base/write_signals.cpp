#include "base/write_signals.h"

#include <csignal>

namespace voro {

void treat_write_signals_as_errors() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace voro
