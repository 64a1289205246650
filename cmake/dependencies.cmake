# Third-party libraries, all from Debian (tools/debian-packages.txt). Each is linked privately by
# the one library that wraps it; only fmt appears in our headers.

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
# Beast and Asio, header-only, behind the installer's one server source.
find_package(Boost 1.81 REQUIRED CONFIG COMPONENTS headers)
pkg_check_modules(argon2 REQUIRED IMPORTED_TARGET libargon2)
pkg_check_modules(utf8proc REQUIRED IMPORTED_TARGET libutf8proc)
pkg_check_modules(yaml REQUIRED IMPORTED_TARGET yaml-0.1)
pkg_check_modules(tomlplusplus REQUIRED IMPORTED_TARGET tomlplusplus)
pkg_check_modules(archive REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(re2 REQUIRED IMPORTED_TARGET re2)
find_library(CCTZ_LIBRARY cctz REQUIRED)

# One command draws a screen; linked statically, the others do not pay for loading it.
find_library(NCURSESW_LIBRARY NAMES libncursesw.a ncursesw REQUIRED)
find_library(TINFO_LIBRARY NAMES libtinfo.a tinfo REQUIRED)

if(CORVEL_TESTS)
  find_package(GTest REQUIRED)
  # Makes large gzip files in a moment, for the tests of the size probes.
  find_package(ZLIB REQUIRED)
endif()

# Debian installs its Python packages for this interpreter, whatever comes first on PATH.
set(CORVEL_PYTHON /usr/bin/python3 CACHE FILEPATH "The interpreter of the generator and the tests")
