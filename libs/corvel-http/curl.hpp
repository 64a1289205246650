// The entry points of libcurl, which is opened on first use. Private to this library.
//
// libcurl brings some thirty shared libraries with it. Linked in the usual way, loading them would
// be most of the time that `--help`, or any command that makes no request, takes.
#pragma once

#include <functional>

#include <curl/curl.h>

#include "corvel-base/result.hpp"

namespace corvel::http {

struct Curl {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_multi_init) multi_init;
  decltype(&curl_multi_cleanup) multi_cleanup;
  decltype(&curl_multi_add_handle) multi_add_handle;
  decltype(&curl_multi_remove_handle) multi_remove_handle;
  decltype(&curl_multi_perform) multi_perform;
  decltype(&curl_multi_poll) multi_poll;
  decltype(&curl_multi_info_read) multi_info_read;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
};

/// Begins to load and initialise the library on a thread of its own, once for the process.
void start_loading_curl();

/// Waits until the library is loaded, and starts loading it if nothing has. The first call runs
/// `meanwhile` on the calling thread meanwhile, and a later one ignores it; it must not wait for
/// the library itself.
const Result<Curl>& load_curl(const std::function<void()>& meanwhile = {});

/// The library, after `load_curl` has succeeded.
inline const Curl& curl() {
  return *load_curl();
}

}  // namespace corvel::http
