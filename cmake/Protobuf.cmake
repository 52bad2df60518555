# Protobuf messages: C++ classes generated from .proto schemas at build time.
#
#   wirax_proto_library(<target> <proto files...>)
#     Runs the packaged protoc on each schema of the calling folder and builds the generated
#     sources into a static library of their own. The files land under the build tree's
#     generated/ directory, mirroring the source path, so a source includes them as
#       #include "wirax-cloud/core/qbx/proto/<name>.pb.h"
#     The library links the protobuf runtime publicly. Generated code is compiled without the
#     project's warning flags: it is protoc's, not ours.

find_package(Protobuf REQUIRED)

function(wirax_proto_library target)
  file(RELATIVE_PATH _rel_dir ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(_out_dir ${PROJECT_BINARY_DIR}/generated/${_rel_dir})
  set(_protos)
  foreach(_proto IN LISTS ARGN)
    get_filename_component(_abs ${_proto} ABSOLUTE)
    list(APPEND _protos ${_abs})
  endforeach()
  set(_outputs)
  foreach(_abs IN LISTS _protos)
    get_filename_component(_name ${_abs} NAME_WE)
    set(_generated ${_out_dir}/${_name}.pb.cc ${_out_dir}/${_name}.pb.h)
    add_custom_command(
      OUTPUT ${_generated}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_out_dir}
      COMMAND protobuf::protoc --proto_path=${CMAKE_CURRENT_SOURCE_DIR} --cpp_out=${_out_dir} ${_abs}
      DEPENDS ${_abs} protobuf::protoc
      COMMENT "protoc ${_rel_dir}/${_name}.proto"
      VERBATIM)
    list(APPEND _outputs ${_generated})
  endforeach()
  add_library(${target} STATIC ${_outputs})
  target_include_directories(${target} PRIVATE ${_out_dir})
  target_link_libraries(${target} PUBLIC wirax_includes protobuf::libprotobuf)
  _wirax_record_target(${target} library "")
endfunction()
