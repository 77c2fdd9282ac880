#pragma once
// Runs a program with an argument vector (never through a shell) and collects its standard output and error.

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

}  // namespace voro
