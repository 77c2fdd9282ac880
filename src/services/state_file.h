#pragma once
// The small state files the services keep in the application-support folder (preferences, updater state): JSON
// objects laid out one key per line with two-space indentation, so a user or support engineer can read and edit
// them, and written through a temporary sibling so a crash never leaves a truncated file behind.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.h"

namespace voro::services {

// Lays out compact JSON text (the record kit's output) one member or element per line, indented by two spaces
// per level, "key": value, with empty objects and lists kept as "{}" and "[]"; no newline at the end.
std::string indent_json(std::string_view compact);

// Writes `compact` laid out by indent_json, creating missing parent folders; the file is replaced whole.
Result<void, std::error_code> write_state_file(const std::filesystem::path& path, std::string_view compact);

}  // namespace voro::services
