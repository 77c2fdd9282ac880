#pragma once
// How call detection names a Linux program: the identity its conferencing, browser and dictation rules read,
// which on this system is the program's binary name unless the table in app_identity.cpp says otherwise.

#include <string>
#include <string_view>

namespace voro::platform::linux_adapter {

// `binary` is the program's executable name, `app_name` the name it gave the sound server (used when the
// binary is unknown). Answers the mapped identity, else the lower-cased binary or name.
std::string app_identity(std::string_view binary, std::string_view app_name);

// What a name of a program is compared by: a process or window-class name ("chrome", "Google-chrome") and a name
// from the detection lists ("Google Chrome") are the same program exactly when their keys are equal. The key is
// the identity of the whole name, lower-cased with spaces read as hyphens; a part of a name is never a match, so
// "Arc" is not "March".
std::string program_key(std::string_view name);

}  // namespace voro::platform::linux_adapter
