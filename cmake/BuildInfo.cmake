# The product version and the source revision are fixed when the tool is configured.
# The revision is the git commit of the source tree, or 40 zeros outside a checkout.
set(WIRAX_COMMIT_ID "0000000000000000000000000000000000000000")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(
    COMMAND ${GIT_EXECUTABLE} rev-parse HEAD
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE _wirax_rev
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE _wirax_rev_rc
    ERROR_QUIET)
  if(_wirax_rev_rc EQUAL 0 AND _wirax_rev MATCHES "^[0-9a-f]+$")
    string(LENGTH "${_wirax_rev}" _wirax_rev_len)
    if(_wirax_rev_len EQUAL 40)
      set(WIRAX_COMMIT_ID "${_wirax_rev}")
    endif()
  endif()
endif()
set(WIRAX_VERSION "${PROJECT_VERSION}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/WcomBuildInfoValues.h.in
               ${PROJECT_BINARY_DIR}/generated/WcomBuildInfoValues.h @ONLY)
