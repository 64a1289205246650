/*
 * Opens libcurl at run time and looks up its functions by name, filling the table that the rest of
 * the library calls through. `open_library` does the work in a fixed order: open, bind, start
 * OpenSSL, initialise. `load_curl` runs it once and keeps the outcome, be it the table or the
 * error.
 */
#include "corvel-http/curl.hpp"

#include <dlfcn.h>

#include "corvel-crypto/start.hpp"

namespace corvel::http {
namespace {

// The versioned name is the one that a run-time installation has; the bare `libcurl.so` usually
// comes with the development package.
constexpr const char* LIBRARY = "libcurl.so.4";

// The pointer type comes from the field of `Curl`, and the cast checks nothing: `name` must be the
// function that the field was declared from.
template <class Function>
Result<> bind(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  if (!function) return fail("the library has no {}", name);
  return {};
}

Result<Curl> open_library() {
  void* library = dlopen(LIBRARY, RTLD_LAZY | RTLD_LOCAL);
  if (!library) return Error(dlerror());

  // Every field starts as null, so a function added to `Curl` needs a `bind` line here before it
  // can be called.
  Curl api{};
  TRY(bind(library, "curl_global_init", api.global_init));
  TRY(bind(library, "curl_easy_init", api.easy_init));
  TRY(bind(library, "curl_easy_cleanup", api.easy_cleanup));
  TRY(bind(library, "curl_easy_setopt", api.easy_setopt));
  TRY(bind(library, "curl_easy_getinfo", api.easy_getinfo));
  TRY(bind(library, "curl_easy_strerror", api.easy_strerror));
  TRY(bind(library, "curl_easy_pause", api.easy_pause));
  TRY(bind(library, "curl_multi_init", api.multi_init));
  TRY(bind(library, "curl_multi_cleanup", api.multi_cleanup));
  TRY(bind(library, "curl_multi_add_handle", api.multi_add_handle));
  TRY(bind(library, "curl_multi_remove_handle", api.multi_remove_handle));
  TRY(bind(library, "curl_multi_perform", api.multi_perform));
  TRY(bind(library, "curl_multi_poll", api.multi_poll));
  TRY(bind(library, "curl_multi_info_read", api.multi_info_read));
  TRY(bind(library, "curl_slist_append", api.slist_append));
  TRY(bind(library, "curl_slist_free_all", api.slist_free_all));

  // OpenSSL came with libcurl; started by libcurl, it would be freed at exit.
  crypto::start_openssl();
  if (const auto code = api.global_init(CURL_GLOBAL_DEFAULT)) return Error(api.easy_strerror(code));
  return api;
}

}  // namespace

// The first call initialises the static while other threads wait for it. A failure is kept too, so
// later calls report it without trying again.
const Result<Curl>& load_curl() {
  static const Result<Curl> loaded = open_library().context("load {}", LIBRARY);
  return loaded;
}

}  // namespace corvel::http
