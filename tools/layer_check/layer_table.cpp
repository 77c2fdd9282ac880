#include "layer_check/layer_table.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include <fmt/format.h>

namespace voro::layer_check {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::istringstream in{std::string(text)};
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

std::string_view strip_comment(std::string_view line) {
  return line.substr(0, std::min(line.find('#'), line.size()));
}

bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\r") == std::string_view::npos; }

bool is_source(const fs::path& path) {
  const auto ext = path.extension().string();
  return ext == ".h" || ext == ".cpp" || ext == ".in";
}

}  // namespace

const Row* LayerTable::row(std::string_view folder) const {
  const auto found = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.folder == folder; });
  return found == rows.end() ? nullptr : &*found;
}

bool LayerTable::may_use(std::string_view folder, std::string_view used) const {
  if (folder == used) return true;
  const auto found = allowed.find(std::string(folder));
  return found != allowed.end() && found->second.contains(std::string(used));
}

std::string LayerTable::refusal(std::string_view folder, std::string_view used) const {
  const Row* r = row(folder);
  if (r == nullptr) return fmt::format("{} has no row in {}", folder, path);
  std::string written = r->folder + ":";
  for (const auto& name : r->uses) written += " " + name;
  return fmt::format("{} may not use {} ({}:{}: {})", folder, used, path, r->line, written);
}

TableRead parse_layer_table(std::string_view text, std::string path) {
  TableRead read;
  read.table.path = std::move(path);
  auto& table = read.table;
  std::istringstream in{std::string(text)};
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    const auto content = strip_comment(line);
    if (is_blank(content)) continue;
    if (content.front() == ' ' || content.front() == '\t') {
      if (table.rows.empty()) {
        read.problems.push_back(fmt::format("{}:{}: a continued row with no row above it", table.path, number));
        continue;
      }
      for (auto& word : words(content)) table.rows.back().uses.push_back(std::move(word));
      continue;
    }
    const auto colon = content.find(':');
    const auto folder = words(content.substr(0, std::min(colon, content.size())));
    if (colon == std::string_view::npos || folder.size() != 1) {
      read.problems.push_back(fmt::format("{}:{}: expected \"folder: used folders\"", table.path, number));
      continue;
    }
    if (table.row(folder.front()) != nullptr) {
      read.problems.push_back(fmt::format("{}:{}: {} has a row already", table.path, number, folder.front()));
      continue;
    }
    table.rows.push_back(Row{folder.front(), words(content.substr(colon + 1)), number});
  }
  // Closing over the rows in order: a row may name only rows above it, whose closures are complete by then.
  for (const auto& r : table.rows) {
    auto& allowed = table.allowed[r.folder];
    for (const auto& used : r.uses) {
      const auto above = table.allowed.find(used);
      if (used == r.folder || above == table.allowed.end()) {
        read.problems.push_back(fmt::format("{}:{}: {} names {}, which is not on a row above it", table.path,
                                            r.line, r.folder, used));
        continue;
      }
      allowed.insert(used);
      allowed.insert(above->second.begin(), above->second.end());
    }
  }
  return read;
}

std::vector<std::string> check_folders(const LayerTable& table, const fs::path& src_root) {
  std::vector<std::string> problems;
  std::set<std::string> folders;
  for (const auto& entry : fs::directory_iterator(src_root)) {
    if (entry.is_directory()) folders.insert(entry.path().filename().string());
  }
  for (const auto& folder : folders) {
    if (table.row(folder) == nullptr) problems.push_back(fmt::format("src/{}/: no row in {}", folder, table.path));
  }
  for (const auto& r : table.rows) {
    if (!folders.contains(r.folder)) {
      problems.push_back(fmt::format("{}:{}: {} has a row but no folder src/{}/", table.path, r.line, r.folder,
                                     r.folder));
    }
  }
  return problems;
}

std::vector<std::string> check_includes(const LayerTable& table, const fs::path& src_root) {
  static const std::regex kInclude(R"re(^\s*#\s*include\s*"(([^"/]+)/[^"]*)")re");
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(src_root)) {
    const auto relative = entry.path().lexically_relative(src_root);
    if (entry.is_regular_file() && is_source(entry.path()) && std::distance(relative.begin(), relative.end()) > 1) {
      files.push_back(relative);
    }
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> problems;
  for (const auto& file : files) {
    const auto folder = file.begin()->string();
    std::ifstream in(src_root / file);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      std::smatch match;
      if (!std::regex_search(line, match, kInclude)) continue;
      const auto used = match[2].str();
      if (table.row(used) == nullptr && !fs::is_directory(src_root / used)) continue;  // not one of our folders
      if (table.may_use(folder, used)) continue;
      problems.push_back(fmt::format("src/{}:{}: #include \"{}\": {}", file.generic_string(), number,
                                     match[1].str(), table.refusal(folder, used)));
    }
  }
  return problems;
}

std::vector<std::string> check_links(const LayerTable& table, std::string_view links) {
  std::vector<std::string> problems;
  std::istringstream in{std::string(links)};
  for (std::string line; std::getline(in, line);) {
    const auto fields = words(line);
    if (fields.size() != 4) continue;
    const auto& folder = fields[0];
    const auto& used = fields[2];
    if (table.may_use(folder, used)) continue;
    problems.push_back(fmt::format("src/{}/CMakeLists.txt: {} links {}: {}", folder, fields[1], fields[3],
                                   table.refusal(folder, used)));
  }
  return problems;
}

}  // namespace voro::layer_check
