// Small conveniences for the sources that call OpenSSL. Not for other headers to include.
#pragma once

#include <memory>
#include <source_location>
#include <string>
#include <string_view>

#include "corvel-crypto/openssl_library.hpp"

namespace corvel::crypto {

template <auto& free_function>
struct FreeWith {
  void operator()(auto* object) const { free_function(object); }
};

/// An OpenSSL object and the function that frees it: `Owned<X509, X509_free>`.
template <class T, auto& free_function>
using Owned = std::unique_ptr<T, FreeWith<free_function>>;

inline const unsigned char* bytes_of(std::string_view text) {
  // OpenSSL gives a null pointer meanings of its own, so an empty view must not produce one.
  return reinterpret_cast<const unsigned char*>(text.empty() ? "" : text.data());
}

inline unsigned char* writable_bytes_of(std::string& text) {
  return reinterpret_cast<unsigned char*>(text.data());
}

/// The reason of this thread's latest OpenSSL failure. Clears the thread's error queue.
std::string take_openssl_error();

/// For calls that fail only when memory runs out or the library is broken: ends the process.
void require(bool succeeded, std::source_location where = std::source_location::current());

}  // namespace corvel::crypto
