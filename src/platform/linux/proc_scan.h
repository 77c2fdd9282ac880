#pragma once
// Facts about running processes read from /proc (the root is a parameter so tests can lay out their own).
// A process that exits while it is being read is skipped; an unreadable /proc gives negative answers.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace voro::platform::linux_adapter {

inline const std::filesystem::path kProcRoot{"/proc"};

// The names a process goes by: the file name of its executable, of its first argument and its kernel name (comm),
// each once, in that order; empty when it is gone. Its other arguments are no name: a browser started with
// "--launch-immediately" is not a program called "dia".
std::vector<std::string> process_names(std::int32_t pid, const std::filesystem::path& proc_root = kProcRoot);

// The names of every process other than `self`, one list per process; processes on their way out are left out.
std::vector<std::vector<std::string>> running_process_names(std::int32_t self,
                                                            const std::filesystem::path& proc_root = kProcRoot);

// The name of the process's executable (the file name of its exe link, else its comm); none when it is gone.
std::optional<std::string> process_binary(std::int32_t pid, const std::filesystem::path& proc_root = kProcRoot);

// Whether `pid` is `self` or a process started, directly or further down, by `self`.
bool is_self_or_descendant(std::int32_t pid, std::int32_t self, const std::filesystem::path& proc_root = kProcRoot);

// Whether a Zoom process has its media path open: a process whose name begins with "zoom" holds a UDP socket,
// or one whose name contains "zoom" holds a UDP socket on Zoom's media port 8801 (names compared lower-cased).
bool zoom_udp_sockets_open(const std::filesystem::path& proc_root = kProcRoot);

}  // namespace voro::platform::linux_adapter
