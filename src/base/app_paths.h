#pragma once
// Where the program keeps its files. On Linux the application-support folder is $XDG_DATA_HOME
// (default ~/.local/share) with the identifier's sub-folder; without a home, the temporary directory.

#include <filesystem>
#include <string_view>

namespace voro {

inline constexpr std::string_view kAppIdentifier = "com.voro.app";
inline constexpr std::string_view kDevAppIdentifier = "com.voro.app.dev";

// The path of a file in the application-support folder. The folder is not created here; writers create it.
std::filesystem::path app_support_path(std::string_view name);
// The screen-context database: the folder "Voro" beside the identifier's folder, file "context.db".
std::filesystem::path context_db_path();

// True for the application identifier or the development one, ASCII letters compared without case.
bool is_voro_bundle_id(std::string_view bundle_id);

}  // namespace voro
