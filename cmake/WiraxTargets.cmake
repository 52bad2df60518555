# Shared build rules: warnings, sanitizers, and the two helpers every folder uses.
#
#   wirax_library(<target> [DEPS <targets...>])
#     One library per top-level folder. Sources are every *.cpp below the folder
#     except the tests/ directory; a folder with no sources yet is an INTERFACE library.
#
#   wirax_tests(<target> [DEPS <targets...>])
#     One GoogleTest executable from the folder's tests/*.cpp, registered with CTest.

add_library(wirax_warnings INTERFACE)
target_compile_options(wirax_warnings INTERFACE -Wall -Wextra)

add_library(wirax_includes INTERFACE)
# Includes are spelled from the project root ("wirax-store/core/WdoStatus.h"),
# so two folders' core/ directories never shadow each other.
target_include_directories(wirax_includes INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)

if(WIRAX_SANITIZE)
  string(REPLACE "," ";" _wirax_sanitizers "${WIRAX_SANITIZE}")
  foreach(_s IN LISTS _wirax_sanitizers)
    add_compile_options(-fsanitize=${_s})
    add_link_options(-fsanitize=${_s})
  endforeach()
  add_compile_options(-fno-omit-frame-pointer -fno-sanitize-recover=all)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND "undefined" IN_LIST _wirax_sanitizers)
    # clang 14's function-type check cannot instrument coroutine frames
    # ("Cannot represent a difference across sections").
    add_compile_options(-fno-sanitize=function)
  endif()
  add_link_options(-fno-sanitize-recover=all)
endif()

function(_wirax_unity target)
  if(WIRAX_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  endif()
endfunction()

function(wirax_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER _srcs EXCLUDE REGEX "/tests/")
  list(FILTER _srcs EXCLUDE REGEX "/main\\.cpp$")
  if(_srcs)
    add_library(${target} STATIC ${_srcs})
    target_link_libraries(${target} PUBLIC wirax_includes ${ARG_DEPS} PRIVATE wirax_warnings)
    _wirax_unity(${target})
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE wirax_includes ${ARG_DEPS})
  endif()
endfunction()

function(wirax_tests target)
  if(NOT WIRAX_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  # Every test binary ends the process-wide event loops before main returns.
  add_executable(${target} ${_srcs} ${PROJECT_SOURCE_DIR}/testing/cpp/ProcessPoolsEnvironment.cpp)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} wirax_testing GTest::gtest GTest::gmock GTest::gtest_main wirax_warnings)
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <memory> <string> <vector>)
  _wirax_unity(${target})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
