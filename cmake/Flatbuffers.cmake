# Flatbuffers tables: generated C++ headers from .fbs schemas at build time.
#
#   wirax_flatbuffers(<target> <fbs files...>)
#     For each schema <dir>/<Name>.fbs (relative to the calling folder) runs flatc and
#     writes <Name>_generated.h under the build tree's generated/ directory, mirroring the
#     source path, so a source includes it as
#       #include "wfs-common-nextarch/ccapi/<Name>_generated.h"
#     The target compiles after the headers are generated and links the flatbuffers runtime.
#     Field names follow the stored formats (camelCase), so flatc's naming warnings are off.

find_package(FlatBuffers CONFIG QUIET)
find_program(WIRAX_FLATC flatc REQUIRED)

function(wirax_flatbuffers target)
  # A schema may include another of the same call by file name, so each one is regenerated
  # when any of them changes.
  set(_all_fbs)
  foreach(_fbs IN LISTS ARGN)
    get_filename_component(_abs ${_fbs} ABSOLUTE)
    list(APPEND _all_fbs ${_abs})
  endforeach()
  foreach(_fbs IN LISTS ARGN)
    get_filename_component(_abs ${_fbs} ABSOLUTE)
    get_filename_component(_name ${_fbs} NAME_WE)
    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_abs})
    get_filename_component(_rel_dir ${_rel} DIRECTORY)
    set(_out_dir ${PROJECT_BINARY_DIR}/generated/${_rel_dir})
    set(_out ${_out_dir}/${_name}_generated.h)
    add_custom_command(
      OUTPUT ${_out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_out_dir}
      COMMAND ${WIRAX_FLATC} --cpp --scoped-enums --no-warnings -o ${_out_dir} ${_abs}
      DEPENDS ${_all_fbs}
      COMMENT "flatc ${_rel}"
      VERBATIM)
    target_sources(${target} PRIVATE ${_out})
  endforeach()
  if(TARGET flatbuffers::flatbuffers)
    target_link_libraries(${target} PUBLIC flatbuffers::flatbuffers)
  endif()
endfunction()
