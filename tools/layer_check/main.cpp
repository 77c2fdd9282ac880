// voro-layer-check: holds src/ to its layer table.
//
//   voro-layer-check TABLE SRC_DIR LINKS
//
// TABLE is src/layers.txt, LINKS the library dependencies the build wrote (build/layer_links.txt). Prints each
// broken rule on its own line and exits 1, or exits 0 when every folder, include and dependency follows the table.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "layer_check/layer_table.h"

int main(int argc, char** argv) {
  using namespace voro::layer_check;
  if (argc != 4) {
    fmt::print(stderr, "usage: voro-layer-check TABLE SRC_DIR LINKS\n");
    return 2;
  }
  const std::filesystem::path table_path = argv[1];
  const auto text = voro::read_file(table_path);
  const auto links = voro::read_file(argv[3]);
  if (!text || !links) {
    fmt::print(stderr, "cannot read {}\n", !text ? argv[1] : argv[3]);
    return 2;
  }
  auto read = parse_layer_table(*text, "src/" + table_path.filename().string());
  std::vector<std::string> problems = std::move(read.problems);
  for (auto more : {check_folders(read.table, argv[2]), check_includes(read.table, argv[2]),
                    check_links(read.table, *links)}) {
    problems.insert(problems.end(), more.begin(), more.end());
  }
  for (const auto& problem : problems) fmt::print(stderr, "{}\n", problem);
  if (!problems.empty()) {
    fmt::print(stderr, "{} break(s) of the layer table\n", problems.size());
    return 1;
  }
  fmt::print("every folder, include and library dependency of src/ follows {}\n", read.table.path);
  return 0;
}
