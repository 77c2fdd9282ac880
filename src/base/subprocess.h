#pragma once
// Runs a program with an argument vector (never through a shell) and collects its standard output.

#include <optional>
#include <string>
#include <vector>

namespace voro {

struct ProgramOutput {
  int exit_status = -1;  // -1 when the program did not exit normally
  std::string standard_output;
};

// argv[0] is looked up on PATH. None when the program cannot be started.
std::optional<ProgramOutput> run_program(const std::vector<std::string>& argv);

}  // namespace voro
