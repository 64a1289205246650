// The entry points of libcurl, which is opened on first use. Private to this library.
//
// libcurl brings some thirty shared libraries with it. Linked in the usual way, loading them would
// be most of the time that `--help`, or any command that makes no request, takes.
#pragma once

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
  decltype(&curl_easy_pause) easy_pause;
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

/// Loads and initialises the library, once for the process.
const Result<Curl>& load_curl();

/// The library, after `load_curl` has succeeded.
inline const Curl& curl() {
  return *load_curl();
}

}  // namespace corvel::http
