# The object-store emulator serves every side of the benchmark.
target_link_libraries(object_content_summary_bench PRIVATE wirax_testing)
