# Reference implementations for checksum_bench only; never linked into the libraries.
find_package(ZLIB REQUIRED)
find_library(WIRAX_ISAL_LIBRARY isal REQUIRED)
target_link_libraries(checksum_bench PRIVATE ${WIRAX_ISAL_LIBRARY} ZLIB::ZLIB)
