# ISA-L as the reference CRC-64 and CRC-32C for write_checksum_bench only; never linked into the libraries.
find_library(WIRAX_ISAL_LIBRARY isal REQUIRED)
target_link_libraries(write_checksum_bench PRIVATE ${WIRAX_ISAL_LIBRARY})
