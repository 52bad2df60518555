# The object-store emulator serves every side of the benchmark.
target_link_libraries(object_delete_bench PRIVATE wirax_testing)
