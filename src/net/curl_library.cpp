#include "net/curl_library.h"

#include <dlfcn.h>

#include <string_view>
#include <type_traits>

#include <fmt/format.h>

#include "base/log.h"

namespace voro::net {
namespace {

constexpr std::string_view kCurlLibraryLogTarget = "voro_desktop_lib::http";
// The soname of libcurl's current ABI; a fixed name, never taken from the environment.
constexpr const char* kCurlFile = "libcurl.so.4";

}  // namespace

Result<CurlLibrary, std::string> open_curl_library(const char* file_name) {
  void* handle = dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return err(fmt::format("cannot load libcurl: {}", dlerror()));

  CurlLibrary library;
  const char* missing = nullptr;
  const auto resolve = [&](auto& entry, const char* symbol) {
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(handle, symbol));
    if (entry == nullptr && missing == nullptr) missing = symbol;
  };
  resolve(library.easy_cleanup, "curl_easy_cleanup");
  resolve(library.easy_getinfo, "curl_easy_getinfo");
  resolve(library.easy_init, "curl_easy_init");
  resolve(library.easy_setopt, "curl_easy_setopt");
  resolve(library.easy_strerror, "curl_easy_strerror");
  resolve(library.free, "curl_free");
  resolve(library.global_init, "curl_global_init");
  resolve(library.multi_add_handle, "curl_multi_add_handle");
  resolve(library.multi_cleanup, "curl_multi_cleanup");
  resolve(library.multi_info_read, "curl_multi_info_read");
  resolve(library.multi_init, "curl_multi_init");
  resolve(library.multi_perform, "curl_multi_perform");
  resolve(library.multi_poll, "curl_multi_poll");
  resolve(library.multi_remove_handle, "curl_multi_remove_handle");
  resolve(library.multi_wakeup, "curl_multi_wakeup");
  resolve(library.share_cleanup, "curl_share_cleanup");
  resolve(library.share_init, "curl_share_init");
  resolve(library.share_setopt, "curl_share_setopt");
  resolve(library.slist_append, "curl_slist_append");
  resolve(library.slist_free_all, "curl_slist_free_all");
  resolve(library.url, "curl_url");
  resolve(library.url_cleanup, "curl_url_cleanup");
  resolve(library.url_dup, "curl_url_dup");
  resolve(library.url_get, "curl_url_get");
  resolve(library.url_set, "curl_url_set");
  if (missing != nullptr) {
    dlclose(handle);
    return err(fmt::format("cannot load libcurl: {} has no {}", file_name, missing));
  }
  return library;  // the handle stays open: the functions are used until the process ends
}

const Result<CurlLibrary, std::string>& curl_library() {
  static const Result<CurlLibrary, std::string> library = []() -> Result<CurlLibrary, std::string> {
    auto opened = open_curl_library(kCurlFile);
    if (opened) {
      if (const CURLcode code = opened->global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
        opened = err(fmt::format("cannot initialise libcurl: {}", opened->easy_strerror(code)));
      }
    }
    if (!opened) log::error(kCurlLibraryLogTarget, "network requests are unavailable", {{"error", opened.error()}});
    return opened;
  }();
  return library;
}

}  // namespace voro::net
