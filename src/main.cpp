#include "base/write_signals.h"
#include "shell/run.h"

int main(int argc, char** argv) {
  voro::treat_write_signals_as_errors();
  return voro::shell::run(argc, argv);
}
