#pragma once
// libcurl, opened on first use instead of linked: start-up does not pay for mapping and relocating the library and
// its chain (TLS, LDAP, SSH, Kerberos, ...) before the first page, which needs no network. The curl header still
// gives the types and constants; every call goes through the table of functions below.
//
//   const auto& curl = voro::net::curl_library();
//   if (!curl) return fail(curl.error());   // "cannot load libcurl: libcurl.so.4: cannot open shared object file..."
//   CURL* easy = curl->easy_init();

#include <curl/curl.h>

#include <string>

#include "base/result.h"

namespace voro::net {

// The libcurl functions the program calls, resolved from the opened library.
struct CurlLibrary {
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_free) free = nullptr;
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&curl_multi_info_read) multi_info_read = nullptr;
  decltype(&curl_multi_init) multi_init = nullptr;
  decltype(&curl_multi_perform) multi_perform = nullptr;
  decltype(&curl_multi_poll) multi_poll = nullptr;
  decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&curl_multi_wakeup) multi_wakeup = nullptr;
  decltype(&curl_share_cleanup) share_cleanup = nullptr;
  decltype(&curl_share_init) share_init = nullptr;
  decltype(&curl_share_setopt) share_setopt = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
  decltype(&curl_url) url = nullptr;
  decltype(&curl_url_cleanup) url_cleanup = nullptr;
  decltype(&curl_url_dup) url_dup = nullptr;
  decltype(&curl_url_get) url_get = nullptr;
  decltype(&curl_url_set) url_set = nullptr;
};

// The program's libcurl: opened and globally initialised by the first call (thread-safe), kept for the process's
// life. A library that cannot be opened, lacks a function or fails to initialise is logged once; every call then
// answers the same error.
const Result<CurlLibrary, std::string>& curl_library();

// Opens the shared library `file_name` (a fixed name, searched on the loader's path) and resolves every entry.
// The error names the missing file or function.
Result<CurlLibrary, std::string> open_curl_library(const char* file_name);

}  // namespace voro::net
