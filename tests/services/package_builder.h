#pragma once
// Builds gzip-compressed tar archives in memory, including the malicious kinds an update must refuse.

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>
#include <string>

namespace voro::testing {}  // namespace voro::testing

namespace voro::services::testing {

// `testing::` written inside voro::services finds this namespace first: let it reach the shared helpers too.
using namespace ::voro::testing;

class PackageBuilder {
 public:
  PackageBuilder() : archive_(archive_write_new()) {
    archive_write_add_filter_gzip(archive_);
    archive_write_set_format_pax_restricted(archive_);
    archive_write_open(archive_, this, nullptr, &PackageBuilder::append, nullptr);
  }
  ~PackageBuilder() { archive_write_free(archive_); }
  PackageBuilder(const PackageBuilder&) = delete;
  PackageBuilder& operator=(const PackageBuilder&) = delete;

  PackageBuilder& file(const std::string& name, const std::string& content, int mode = 0644) {
    return add(name, AE_IFREG, mode, content, nullptr, nullptr);
  }
  PackageBuilder& folder(const std::string& name) { return add(name, AE_IFDIR, 0755, "", nullptr, nullptr); }
  PackageBuilder& symlink(const std::string& name, const std::string& target) {
    return add(name, AE_IFLNK, 0777, "", target.c_str(), nullptr);
  }
  PackageBuilder& hardlink(const std::string& name, const std::string& target) {
    return add(name, AE_IFREG, 0644, "", nullptr, target.c_str());
  }
  PackageBuilder& fifo(const std::string& name) { return add(name, AE_IFIFO, 0644, "", nullptr, nullptr); }

  // A program package: the executable, a data file and the marker.
  PackageBuilder& program(const std::string& executable, const std::string& version) {
    return file(executable, "#!/bin/sh\necho " + version + "\n", 0755)
        .folder("share")
        .file("share/version.txt", version)
        .file(".voro-package", version);
  }

  std::string finish() {
    if (archive_write_close(archive_) != ARCHIVE_OK) throw std::runtime_error("archive could not be closed");
    return bytes_;
  }

 private:
  PackageBuilder& add(const std::string& name, unsigned type, int mode, const std::string& content,
                      const char* symlink_target, const char* hardlink_target) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_filetype(entry, type);
    archive_entry_set_perm(entry, static_cast<mode_t>(mode));
    archive_entry_set_size(entry, static_cast<la_int64_t>(content.size()));
    if (symlink_target != nullptr) archive_entry_set_symlink(entry, symlink_target);
    if (hardlink_target != nullptr) archive_entry_set_hardlink(entry, hardlink_target);
    archive_write_header(archive_, entry);
    if (!content.empty()) archive_write_data(archive_, content.data(), content.size());
    archive_entry_free(entry);
    return *this;
  }

  static la_ssize_t append(archive*, void* self, const void* data, std::size_t size) {
    static_cast<PackageBuilder*>(self)->bytes_.append(static_cast<const char*>(data), size);
    return static_cast<la_ssize_t>(size);
  }

  archive* archive_;
  std::string bytes_;
};

}  // namespace voro::services::testing
