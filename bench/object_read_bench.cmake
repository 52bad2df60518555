# The object-store emulator serves the reads and listings; liblzma's CRC-64 is the reference
# of the whole-object check and a libcurl GET the reference of a vectored read (neither is
# ever linked into the libraries).
find_library(WIRAX_LZMA_LIBRARY lzma REQUIRED)
find_package(CURL REQUIRED)
target_link_libraries(object_read_bench PRIVATE wirax_testing ${WIRAX_LZMA_LIBRARY} CURL::libcurl)
