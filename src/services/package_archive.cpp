#include "services/package_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>

#include <algorithm>
#include <memory>

namespace voro::services {
namespace {

using ReadArchive = std::unique_ptr<archive, decltype(&archive_read_free)>;
using DiskWriter = std::unique_ptr<archive, decltype(&archive_write_free)>;

namespace fs = std::filesystem;

bool is_within(const fs::path& path, const fs::path& root) {
  const auto [root_end, ignored] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return root_end == root.end();
}

// Links are judged once everything is in place, by resolving them as the program would: a link that is harmless
// alone can escape through another link (a chain, or a link to a folder that is itself a link).
Result<void, std::string> check_links(const fs::path& root) {
  std::error_code error;
  fs::recursive_directory_iterator it(root, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_symlink(error) || error) continue;
    const fs::path resolved = fs::weakly_canonical(it->path(), error);
    if (error || !is_within(resolved, root)) {
      return err(fmt::format("link `{}` in the package points outside it", it->path().lexically_relative(root).string()));
    }
  }
  if (error) return err(fmt::format("could not check the unpacked package: {}", error.message()));
  return {};
}

std::string archive_text(archive* a) {
  const char* text = archive_error_string(a);
  return text != nullptr ? text : "unknown archive error";
}

Result<void, std::string> check_entry(archive_entry* entry) {
  const char* raw_name = archive_entry_pathname(entry);
  const std::string_view name = raw_name != nullptr ? raw_name : "";
  if (name.empty() || !is_safe_entry_path(name)) return err(fmt::format("unsafe path `{}` in the package", name));
  // A hard link names another entry of the archive, which must stay inside as well.
  if (const char* hard = archive_entry_hardlink(entry)) {
    if (is_safe_entry_path(hard)) return {};
    return err(fmt::format("link `{}` in the package points outside it", name));
  }
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR:
    case AE_IFLNK: return {};
    default: return err(fmt::format("unsupported entry `{}` in the package", name));
  }
}

}  // namespace

bool is_safe_entry_path(std::string_view name) {
  const std::filesystem::path path(name);
  if (path.is_absolute()) return false;
  for (const auto& piece : path) {
    if (piece == "..") return false;
  }
  return true;
}

Result<void, std::string> unpack_package(std::string_view archive_bytes, const std::filesystem::path& target) {
  ReadArchive reader(archive_read_new(), &archive_read_free);
  DiskWriter writer(archive_write_disk_new(), &archive_write_free);
  if (!reader || !writer) return err(std::string("could not open the package"));
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  // Entry names are checked before they are placed under the folder; the writer refuses, on top, any path that
  // passes through a link (the folder's own path is resolved first so that only the package's links count).
  std::error_code error;
  const fs::path root = fs::canonical(target, error);
  if (error) return err(fmt::format("could not unpack the package: {}", error.message()));
  archive_write_disk_set_options(writer.get(),
                                 ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  if (archive_read_open_memory(reader.get(), archive_bytes.data(), archive_bytes.size()) != ARCHIVE_OK) {
    return err(fmt::format("could not read the package: {}", archive_text(reader.get())));
  }

  archive_entry* entry = nullptr;
  for (;;) {
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) return check_links(root);
    if (status != ARCHIVE_OK) return err(fmt::format("could not read the package: {}", archive_text(reader.get())));
    if (auto safe = check_entry(entry); !safe) return safe;

    archive_entry_set_pathname(entry, (root / archive_entry_pathname(entry)).c_str());
    if (const char* hard = archive_entry_hardlink(entry)) {
      archive_entry_set_hardlink(entry, (root / hard).c_str());
    }
    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
      return err(fmt::format("could not unpack the package: {}", archive_text(writer.get())));
    }
    if (archive_entry_size(entry) > 0) {
      const void* block = nullptr;
      std::size_t size = 0;
      la_int64_t offset = 0;
      int read = ARCHIVE_OK;
      while ((read = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
        if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
          return err(fmt::format("could not unpack the package: {}", archive_text(writer.get())));
        }
      }
      if (read != ARCHIVE_EOF) {
        return err(fmt::format("could not read the package: {}", archive_text(reader.get())));
      }
    }
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
      return err(fmt::format("could not unpack the package: {}", archive_text(writer.get())));
    }
  }
}

}  // namespace voro::services
