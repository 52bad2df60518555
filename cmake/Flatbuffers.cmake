# Flatbuffers schemas compiled by flatc at build time.
#
#   wirax_flatbuffers(<target> <fbs files...>)
#     Generates <name>_generated.h for every schema into the build tree, mirroring the
#     schema's folder below the project root, so the header is included from the root like
#     any other: a schema wfs-common-nextarch/ccapi/X.fbs gives
#     #include "wfs-common-nextarch/ccapi/X_generated.h". Schemas may include each other
#     by file name from the same folder. <target> is built only after the headers exist.

find_program(WIRAX_FLATC flatc REQUIRED)

function(wirax_flatbuffers target)
  set(_outs)
  # A schema may include the others of the same call, so each one depends on all of them.
  set(_all)
  foreach(_fbs IN LISTS ARGN)
    get_filename_component(_abs ${_fbs} ABSOLUTE)
    list(APPEND _all ${_abs})
  endforeach()
  foreach(_abs IN LISTS _all)
    get_filename_component(_dir ${_abs} DIRECTORY)
    get_filename_component(_name ${_abs} NAME_WE)
    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_dir})
    set(_outdir ${PROJECT_BINARY_DIR}/generated/${_rel})
    set(_out ${_outdir}/${_name}_generated.h)
    add_custom_command(
      OUTPUT ${_out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_outdir}
      COMMAND ${WIRAX_FLATC} --cpp --scoped-enums --no-warnings -I ${_dir} -o ${_outdir} ${_abs}
      DEPENDS ${_all} ${WIRAX_FLATC}
      COMMENT "flatc ${_rel}/${_name}.fbs"
      VERBATIM)
    list(APPEND _outs ${_out})
  endforeach()
  add_custom_target(${target}_flatbuffers DEPENDS ${_outs})
  add_dependencies(${target} ${target}_flatbuffers)
endfunction()
