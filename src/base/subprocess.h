#pragma once
// Runs a program with an argument vector (never through a shell) and collects its standard output and error. A
// program started here gets its standard streams and no other descriptor of ours.

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace voro {

struct ProgramOutput {
  int exit_status = -1;  // -1 when the program did not exit normally
  std::string standard_output;
  std::string standard_error;
};

// A variable the program gets in place of ours: {"OMP_THREAD_LIMIT", "1"}.
using EnvironmentVariable = std::pair<std::string, std::string>;

// argv[0] is looked up on PATH. The program inherits our environment with `environment` set on top. None when
// the program cannot be started.
std::optional<ProgramOutput> run_program(const std::vector<std::string>& argv,
                                         const std::vector<EnvironmentVariable>& environment = {});

// A program that keeps running beside ours and is spoken to over its standard input and output, both one end of a
// socket pair whose other end is ours: a write to a program that ended then fails (send with MSG_NOSIGNAL) instead
// of raising SIGPIPE in whatever process uses this. Its standard error is ours. The socket is ours to close (it
// closes on exec) and the process ours to reap.
struct ConnectedProgram {
  pid_t pid = 0;
  int socket = -1;
};

// Starts the program at the path argv[0] (not looked up on PATH) with our environment. None when it cannot be
// started.
std::optional<ConnectedProgram> start_connected_program(const std::vector<std::string>& argv);

}  // namespace voro
