# Language level, warnings and the flags that tell the presets apart.

set(CMAKE_CXX_STANDARD 23)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

set(CORVEL_SANITIZERS "" CACHE STRING "The value of -fsanitize=, or empty for none")
option(CORVEL_TESTS "Build the unit tests" ON)
option(CORVEL_FUZZ "Link the programs of tests/fuzz with libFuzzer" OFF)

# With paths made relative to the checkout, several checkouts share one cache.
find_program(CCACHE ccache)
if(CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} ${CCACHE})
endif()

# Designated initialisers leave out the members that keep their defaults.
add_compile_options(-Wall -Wextra -Werror -Wimplicit-fallthrough -Wno-missing-field-initializers)
# libstdc++ 12 deprecates a function that its own std::stable_sort calls.
add_compile_options(-Wno-deprecated-declarations)
add_link_options(-fuse-ld=mold LINKER:--as-needed)

if(CMAKE_BUILD_TYPE STREQUAL "Release")
  set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
  add_compile_definitions(_FORTIFY_SOURCE=2)
  add_compile_options(-fPIE -fstack-protector-strong -fstack-clash-protection
    -ffunction-sections -fdata-sections)
  add_link_options(-pie LINKER:-z,relro,-z,now,-z,noexecstack LINKER:--gc-sections)
endif()
add_compile_definitions(_GLIBCXX_ASSERTIONS)

if(CORVEL_SANITIZERS)
  add_compile_options(-fsanitize=${CORVEL_SANITIZERS} -fno-sanitize-recover=all
    -fno-omit-frame-pointer -gline-tables-only)
  add_link_options(-fsanitize=${CORVEL_SANITIZERS})
endif()
if(CORVEL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
