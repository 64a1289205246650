// Starting OpenSSL, for the code that loads a library which would start it by itself.
#pragma once

namespace corvel::crypto {

/// Starts OpenSSL with the host's configuration, once. What it holds is left to the end of the
/// process, since freeing it piece by piece at exit would only delay that end. OpenSSL keeps the
/// options of its first start, so this comes before any library that starts it in its own way
/// (libcurl's start would have all of it freed at exit).
void start_openssl();

}  // namespace corvel::crypto
