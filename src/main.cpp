#include <csignal>

#include "shell/run.h"

int main(int argc, char** argv) {
  // A closed standard output or a peer that hung up is an error on that write, never the end of the program.
  std::signal(SIGPIPE, SIG_IGN);
  return voro::shell::run(argc, argv);
}
