# The object-store emulator serves both sides of the benchmark.
target_link_libraries(object_restore_bench PRIVATE wirax_testing)
