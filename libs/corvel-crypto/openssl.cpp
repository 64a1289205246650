/*
 * Opens libssl on first use and finds its functions by name for the wrappers in
 * openssl_library.hpp. It also starts OpenSSL, and turns its error queue into a message or, in
 * `require`, the end of the process.
 */
#include "corvel-crypto/openssl.hpp"

#include <cstdlib>

#include <dlfcn.h>
#include <fmt/core.h>

#include "corvel-crypto/start.hpp"

namespace corvel::crypto {
namespace {

static_assert(OPENSSL_VERSION_MAJOR == 3, "the library is opened by the name of its third version");
constexpr const char* LIBRARY = "libssl.so.3";

[[noreturn]] void cannot_load(const char* what) {
  fmt::print(stderr, "cannot load {}: {}\n", LIBRARY, what);
  // Leaves at once, without running exit handlers or static destructors.
  std::_Exit(127);
}

}  // namespace

void* openssl_symbol(const char* name) {
  // libssl's handle finds libcrypto's functions too, since libssl depends on it.
  static void* const library = [] {
    void* opened = dlopen(LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!opened) cannot_load(dlerror());
    return opened;
  }();
  void* function = dlsym(library, name);
  if (!function) cannot_load(fmt::format("it has no {}", name).c_str());
  return function;
}

void start_openssl() {
  require(OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr));
}

std::string take_openssl_error() {
  // The reason must be read before the queue is cleared.
  const char* reason = ERR_reason_error_string(ERR_peek_last_error());
  ERR_clear_error();
  return reason ? reason : "unknown error";
}

void require(bool succeeded, std::source_location where) {
  if (succeeded) return;
  fmt::print(stderr, "crypto library failure in {}: {}\n", where.function_name(),
             take_openssl_error());
  std::abort();
}

}  // namespace corvel::crypto
