# corvel_api_client(API folder NAMESPACE name [HOOKED] <the arguments of corvel_library>)
#
# A library of the folder's own sources and of what tools/apigen makes of api/<folder>. The tables
# that the conformance tests need become the object library <name>-probe.
function(corvel_api_client)
  cmake_parse_arguments(arg HOOKED "API;NAMESPACE" "" ${ARGN})
  cmake_path(GET CMAKE_CURRENT_SOURCE_DIR FILENAME name)
  set(description ${CMAKE_SOURCE_DIR}/api/${arg_API})
  set(root ${CMAKE_CURRENT_BINARY_DIR}/generated)
  if(arg_HOOKED)
    set(hooked --hooked)
  endif()

  file(GLOB documents CONFIGURE_DEPENDS ${description}/*.yaml)
  file(GLOB generator CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/apigen/*.py)
  set(stems ${root}/${name}/client)
  foreach(document IN LISTS documents)
    cmake_path(GET document STEM family)
    list(APPEND stems ${root}/${name}/${family} ${root}/${name}/types/${family})
    list(APPEND shared ${root}/${name}/types/shared/${family}.hpp)
    list(APPEND probes ${root}/probe/${family}.cpp)
  endforeach()
  list(TRANSFORM stems APPEND .cpp OUTPUT_VARIABLE sources)
  list(TRANSFORM stems APPEND .hpp OUTPUT_VARIABLE headers)
  list(APPEND headers ${shared})

  # The generator leaves unchanged files alone, and Ninja then skips what depends on them.
  add_custom_command(
    OUTPUT ${sources} ${headers} ${probes}
    COMMAND ${CORVEL_PYTHON} -B -m apigen ${description} ${root}
      --library ${name} --namespace ${arg_NAMESPACE} ${hooked}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tools
    DEPENDS ${documents} ${generator}
    COMMENT "Generating ${name}")

  corvel_library(SOURCES ${sources} ${headers} ${arg_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PUBLIC ${root})

  add_library(${name}-probe OBJECT EXCLUDE_FROM_ALL ${probes})
  target_include_directories(${name}-probe PUBLIC ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name}-probe PUBLIC ${name})
endfunction()
