// voro-webapp-gen: turns the built web interface, the permission configuration and the window icon into the
// sources that the webapp library compiles into the program.
//
//   voro-webapp-gen --bundle DIR --permissions FILE --icon FILE --out DIR
//
// Writes asset_blob.bin, asset_table.cpp, permission_table.cpp and default_icon.cpp into the output folder.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "webapp_gen/asset_blob.h"
#include "webapp_gen/default_icon.h"
#include "webapp_gen/permission_config.h"

namespace {

namespace fs = std::filesystem;
using namespace voro::webapp_gen;

std::map<std::string, std::string> read_options(int argc, char** argv) {
  std::map<std::string, std::string> options;
  for (int i = 1; i + 1 < argc; i += 2) options[argv[i]] = argv[i + 1];
  for (const char* name : {"--bundle", "--permissions", "--icon", "--out"}) {
    if (!options.contains(name)) {
      throw std::runtime_error("usage: voro-webapp-gen --bundle DIR --permissions FILE --icon FILE --out DIR");
    }
  }
  return options;
}

std::string read_text(const fs::path& path) {
  auto text = voro::read_file(path);
  if (!text) throw std::runtime_error(fmt::format("cannot read {}: {}", path.string(), text.error().message()));
  return std::move(*text);
}

// An output that already holds these bytes is left alone: its unchanged time lets the build skip recompiling and
// relinking everything that embeds the web interface.
void write(const fs::path& path, std::string_view bytes) {
  if (auto current = voro::read_file(path); current && *current == bytes) return;
  if (auto written = voro::write_file_atomically(path, bytes); !written) {
    throw std::runtime_error(fmt::format("cannot write {}: {}", path.string(), written.error().message()));
  }
}

void generate(const std::map<std::string, std::string>& options) {
  const fs::path out = options.at("--out");
  fs::create_directories(out);

  const AssetBlob blob = build_asset_blob(read_bundle(options.at("--bundle")));
  write(out / "asset_blob.bin", blob.bytes);
  write(out / "asset_table.cpp", asset_table_source(blob, out / "asset_blob.bin"));

  write(out / "permission_table.cpp",
        permission_table_source(read_permission_config(read_text(options.at("--permissions")))));
  write(out / "default_icon.cpp", default_icon_source(read_png_rgba(options.at("--icon"))));
}

}  // namespace

int main(int argc, char** argv) {
  try {
    generate(read_options(argc, argv));
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "voro-webapp-gen: %s\n", error.what());
    return 1;
  }
}
