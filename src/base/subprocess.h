#pragma once
// Runs a program with an argument vector (never through a shell) and collects its standard output and error.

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

// A program that keeps running beside ours and is spoken to over its standard input and output; its standard error
// is ours. The descriptors are ours to close (both close on exec) and the process ours to reap.
struct PipedProgram {
  pid_t pid = 0;
  int to_program = -1;    // its standard input
  int from_program = -1;  // its standard output
};

// Starts the program at the path argv[0] (not looked up on PATH) with our environment. None when it cannot be
// started.
std::optional<PipedProgram> start_piped_program(const std::vector<std::string>& argv);

}  // namespace voro
