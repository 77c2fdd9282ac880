#include "net/curl_library.h"

#include <gtest/gtest.h>

#include <string>

namespace voro::net {
namespace {

TEST(CurlLibraryTest, AnUnusableLibraryIsAnErrorNamingTheCause) {
  struct Case {
    const char* file_name;
    std::string cause;
  };
  const Case cases[] = {
      {"libvoro-absent.so.0", "cannot load libcurl: libvoro-absent.so.0: cannot open shared object file"},
      // Present, but not libcurl: the first function looked up is missing.
      {"libc.so.6", "cannot load libcurl: libc.so.6 has no curl_easy_cleanup"},
  };
  for (const auto& [file_name, cause] : cases) {
    const auto opened = open_curl_library(file_name);
    ASSERT_FALSE(opened) << file_name;
    EXPECT_TRUE(opened.error().starts_with(cause)) << opened.error();
  }
}

}  // namespace
}  // namespace voro::net
