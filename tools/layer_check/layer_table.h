#pragma once
// The layer table of src/layers.txt and the checks that hold the source tree to it.
//
//   # comment
//   folder: used_folder used_folder ...
//     more_used_folders              (a line that starts with a space goes on with the row above)
//
// Rows come lowest layer first and name only folders on rows above them, so the table has no cycle. A folder may
// use the folders on its row and, through them, everything they may use.
//
// Every problem is one line of text naming the file (and line), what it uses, and the rule it breaks.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace voro::layer_check {

struct Row {
  std::string folder;
  std::vector<std::string> uses;
  int line = 0;
};

struct LayerTable {
  std::string path;       // as problems name it, e.g. "src/layers.txt"
  std::vector<Row> rows;  // lowest first
  std::map<std::string, std::set<std::string>> allowed;  // folder -> every folder it may use

  const Row* row(std::string_view folder) const;
  bool may_use(std::string_view folder, std::string_view used) const;
  // "client may not use session (src/layers.txt:9: client: base net platform protocol)"
  std::string refusal(std::string_view folder, std::string_view used) const;
};

struct TableRead {
  LayerTable table;
  std::vector<std::string> problems;  // syntax, repeated rows, names not on a row above
};

TableRead parse_layer_table(std::string_view text, std::string path);

// Every folder under `src_root` has a row and every row a folder.
std::vector<std::string> check_folders(const LayerTable& table, const std::filesystem::path& src_root);

// Every `#include "folder/..."` of the sources under `src_root` that names a folder of the table. Files directly in
// `src_root` (the program's entry) stand above every layer. Problems name files as "src/<folder>/...".
std::vector<std::string> check_includes(const LayerTable& table, const std::filesystem::path& src_root);

// The library dependencies the build wrote, one per line: "<folder> <target> <used folder> <used target>".
std::vector<std::string> check_links(const LayerTable& table, std::string_view links);

}  // namespace voro::layer_check
