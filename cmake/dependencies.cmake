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
find_library(CCTZ_LIBRARY cctz REQUIRED)

# What only some commands use stays out of the libraries that every command loads at its start:
# toml++ is compiled into the one file that reads TOML, libarchive is opened by the first archive
# read, and the others are linked statically.
pkg_check_modules(tomlplusplus REQUIRED tomlplusplus)
pkg_check_modules(archive REQUIRED libarchive)
find_library(RE2_LIBRARY NAMES libre2.a re2 REQUIRED)
find_library(NCURSESW_LIBRARY NAMES libncursesw.a ncursesw REQUIRED)
find_library(TINFO_LIBRARY NAMES libtinfo.a tinfo REQUIRED)

if(CORVEL_TESTS)
  find_package(GTest REQUIRED)
  # Makes large gzip files in a moment, for the tests of the size probes.
  find_package(ZLIB REQUIRED)
endif()

# Debian installs its Python packages for this interpreter, whatever comes first on PATH.
set(CORVEL_PYTHON /usr/bin/python3 CACHE FILEPATH "The interpreter of the generator and the tests")
