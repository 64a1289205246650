# The two kinds of target. Both are named after their folder and take every .cpp file below it;
# the files under tests/ become the GoogleTest program <name>-test, and those under tests/host/ the
# program <name>-host-test, which ctest runs only inside a fresh stand-in host.

# corvel_library([NAME name] [OPTIMIZED] [DEPENDS ours...] [USES third-party...]
#                [SOURCES generated...] [TEST_DEPENDS targets...] [INCLUDE_ROOT folder])
#
# OPTIMIZED compiles the library with -O2 in every preset but `sanitize` and `threads`.
# Includes name the library's folder from its parent, or from INCLUDE_ROOT for a library nested
# inside another folder: services/corvel-setupd/api is included as "corvel-setupd/api/...".
function(corvel_library)
  cmake_parse_arguments(arg OPTIMIZED "NAME;INCLUDE_ROOT" "DEPENDS;USES;SOURCES;TEST_DEPENDS" ${ARGN})
  if(NOT arg_NAME)
    cmake_path(GET CMAKE_CURRENT_SOURCE_DIR FILENAME arg_NAME)
  endif()

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} *.cpp)
  set(tests ${sources})
  list(FILTER tests INCLUDE REGEX "(^|/)tests/")
  set(host_tests ${tests})
  list(FILTER host_tests INCLUDE REGEX "(^|/)tests/host/")
  list(FILTER tests EXCLUDE REGEX "(^|/)tests/host/")
  list(FILTER sources EXCLUDE REGEX "(^|/)tests/|^main\\.cpp$")

  add_library(${arg_NAME} STATIC ${sources} ${arg_SOURCES})
  set_target_properties(${arg_NAME} PROPERTIES LINKER_LANGUAGE CXX)
  cmake_path(GET CMAKE_CURRENT_SOURCE_DIR PARENT_PATH include_root)
  if(arg_INCLUDE_ROOT)
    cmake_path(ABSOLUTE_PATH arg_INCLUDE_ROOT NORMALIZE OUTPUT_VARIABLE include_root)
  endif()
  target_include_directories(${arg_NAME} PUBLIC ${include_root})
  target_link_libraries(${arg_NAME} PUBLIC ${arg_DEPENDS} PRIVATE ${arg_USES})
  if(arg_OPTIMIZED AND (CORVEL_FUZZ OR NOT CORVEL_SANITIZERS))
    target_compile_options(${arg_NAME} PRIVATE -O2)
  endif()

  if(CORVEL_TESTS AND tests)
    add_executable(${arg_NAME}-test ${tests})
    target_link_libraries(${arg_NAME}-test
      PRIVATE ${arg_NAME} ${arg_TEST_DEPENDS} GTest::gmock GTest::gtest_main)
    add_test(NAME ${arg_NAME} COMMAND ${arg_NAME}-test --gtest_brief=1
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    set_tests_properties(${arg_NAME} PROPERTIES TIMEOUT 600)
  endif()

  if(CORVEL_TESTS AND host_tests)
    add_executable(${arg_NAME}-host-test ${host_tests}
      ${PROJECT_SOURCE_DIR}/tests/standins/host/host_test_guard.cpp)
    target_link_libraries(${arg_NAME}-host-test
      PRIVATE ${arg_NAME} ${arg_TEST_DEPENDS} corvel-test-support GTest::gmock GTest::gtest_main)
    add_test(NAME ${arg_NAME}-host
      COMMAND ${PROJECT_SOURCE_DIR}/tests/standins/host/enter --fresh --
              $<TARGET_FILE:${arg_NAME}-host-test> --gtest_brief=1)
    set_tests_properties(${arg_NAME}-host PROPERTIES TIMEOUT 600)
  endif()
endfunction()

# corvel_program(<the arguments of corvel_library>)
#
# An installed program: main.cpp over the library <name>-lib, which holds the rest of the folder.
function(corvel_program)
  cmake_path(GET CMAKE_CURRENT_SOURCE_DIR FILENAME name)
  corvel_library(NAME ${name}-lib ${ARGN})
  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${name}-lib)
  install(TARGETS ${name})
endfunction()
