# Shared build rules: warnings, sanitizers, and the two helpers every folder uses.
#
#   wirax_library(<target> [OWNS <prefixes...>] [BATCH <n>] [DEPS <targets...>])
#     A library of one top-level folder. With OWNS, the target holds the sources whose path
#     below the folder starts with one of the prefixes (a subfolder "core/cloudbackend/" or
#     a file-name start "core/io/WfsCloudBlock"); without it, every source of the folder
#     that no earlier OWNS of the same folder claimed. So a folder splits into targets by
#     declaring its upper parts first. Sources are *.cpp outside tests/; a target with no
#     sources yet is an INTERFACE library. BATCH: sources per unity batch (default
#     WIRAX_LIBRARY_BATCH).
#
#   wirax_tests(<target> [BATCH <n>] [DEPS <targets...>])
#     One GoogleTest executable from the folder's tests/*.cpp, registered with CTest; each
#     tests/programs/<Name>.cpp is a GoogleTest executable of its own, <target>_<Name>.
#     BATCH: sources per unity batch (default WIRAX_TESTS_BATCH).
#
# Every target made here is listed, with the files it owns and the targets it links, in
# <build>/library-edges.txt, which scripts/check_library_edges.py checks against the
# allowed edges in cmake/library-edges.txt.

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
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND "thread" IN_LIST _wirax_sanitizers)
    # asio's headers use atomic_thread_fence, which GCC's thread checker does not model, and
    # GCC warns at each use (-Wtsan). The fences are asio's own; the checker still sees its
    # mutexes and atomics, and a warning about them says nothing of the project's code.
    add_compile_options(-Wno-tsan)
  endif()
endif()

# Unity batches: a batch is one compiler run, so its size sets both the work saved (headers
# parsed once per batch) and the longest single compilation, which bounds a parallel
# build. Test sources (GoogleTest, fixtures, emulator launchers) cost several times a
# library source, so their batches are smaller; a target whose sources are heavier still
# (templates of the coroutine runtime) passes its own BATCH.
set(WIRAX_LIBRARY_BATCH 8 CACHE STRING "Sources per unity batch in libraries")
set(WIRAX_TESTS_BATCH 4 CACHE STRING "Sources per unity batch in test programs")

function(_wirax_unity target batch)
  if(WIRAX_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  endif()
endfunction()

# Records a target for the edge check: kind, folder, owned prefixes (empty: the rest of
# the folder) and the targets it links, evaluated when the build files are generated.
function(_wirax_record_target target kind owns)
  file(RELATIVE_PATH _folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    set(_links "$<TARGET_PROPERTY:${target},INTERFACE_LINK_LIBRARIES>")
  else()
    set(_links "$<TARGET_PROPERTY:${target},LINK_LIBRARIES>")
  endif()
  string(REPLACE ";" "," _owns "${owns}")
  set_property(GLOBAL APPEND PROPERTY WIRAX_EDGE_LINES
               "${target}|${kind}|${_folder}|${_owns}|$<JOIN:$<REMOVE_DUPLICATES:${_links}>,$<COMMA>>")
endfunction()

function(wirax_library target)
  cmake_parse_arguments(ARG "" "BATCH" "OWNS;DEPS" ${ARGN})
  if(NOT ARG_BATCH)
    set(ARG_BATCH ${WIRAX_LIBRARY_BATCH})
  endif()
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER _srcs EXCLUDE REGEX "/tests/")
  list(FILTER _srcs EXCLUDE REGEX "/main\\.cpp$")
  get_directory_property(_claimed WIRAX_CLAIMED_PREFIXES)
  set(_mine)
  foreach(_src IN LISTS _srcs)
    file(RELATIVE_PATH _rel ${CMAKE_CURRENT_SOURCE_DIR} ${_src})
    set(_taken FALSE)
    foreach(_prefix IN LISTS _claimed)
      string(FIND "${_rel}" "${_prefix}" _at)
      if(_at EQUAL 0)
        set(_taken TRUE)
      endif()
    endforeach()
    if(ARG_OWNS)
      set(_owned FALSE)
    else()
      set(_owned TRUE)
    endif()
    foreach(_prefix IN LISTS ARG_OWNS)
      string(FIND "${_rel}" "${_prefix}" _at)
      if(_at EQUAL 0)
        set(_owned TRUE)
      endif()
    endforeach()
    if(_owned AND NOT _taken)
      list(APPEND _mine ${_src})
    endif()
  endforeach()
  if(ARG_OWNS)
    set_property(DIRECTORY APPEND PROPERTY WIRAX_CLAIMED_PREFIXES ${ARG_OWNS})
  endif()
  if(_mine)
    add_library(${target} STATIC ${_mine})
    target_link_libraries(${target} PUBLIC wirax_includes ${ARG_DEPS} PRIVATE wirax_warnings)
    _wirax_unity(${target} ${ARG_BATCH})
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE wirax_includes ${ARG_DEPS})
  endif()
  _wirax_record_target(${target} library "${ARG_OWNS}")
endfunction()

function(wirax_tests target)
  if(NOT WIRAX_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "BATCH" "DEPS" ${ARGN})
  if(NOT ARG_BATCH)
    set(ARG_BATCH ${WIRAX_TESTS_BATCH})
  endif()
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  # tests/programs/<Name>.cpp: a test program of its own (<target>_<Name>), for cases that
  # need a process in which nothing else has run.
  set(_programs ${_srcs})
  list(FILTER _programs INCLUDE REGEX "/tests/programs/[^/]+\\.cpp$")
  list(FILTER _srcs EXCLUDE REGEX "/tests/programs/")
  if(_srcs)
    add_executable(${target} ${_srcs})
    _wirax_test_program(${target} "${ARG_DEPS}")
    _wirax_unity(${target} ${ARG_BATCH})
    _wirax_record_target(${target} tests "tests/")
  endif()
  foreach(_program IN LISTS _programs)
    get_filename_component(_name ${_program} NAME_WE)
    add_executable(${target}_${_name} ${_program})
    _wirax_test_program(${target}_${_name} "${ARG_DEPS}")
    if(NOT _srcs)
      _wirax_record_target(${target}_${_name} tests "tests/")
    endif()
  endforeach()
endfunction()

function(_wirax_test_program target deps)
  target_link_libraries(${target} PRIVATE ${deps} wirax_testing GTest::gtest GTest::gmock GTest::gtest_main wirax_warnings)
  # Every test binary ends the runtime's process-wide event loops before main returns.
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/coroutine/tests/ProcessPoolsEnvironment.cpp)
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <memory> <string> <vector>)
  # A test may wait for its servers as long as their start limit (testing/cpp/StartLimit.h).
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# Writes <build>/library-edges.txt; called once, after every folder is added.
function(wirax_write_edge_manifest)
  get_property(_lines GLOBAL PROPERTY WIRAX_EDGE_LINES)
  list(JOIN _lines "\n" _content)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/library-edges.txt CONTENT "${_content}\n")
endfunction()
