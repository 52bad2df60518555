# The object-store emulator holds the block and its checksum meta object.
target_link_libraries(cloud_block_read_bench PRIVATE wirax_testing)
