# Both emulators serve the benchmark; the reference runs the curl program.
target_link_libraries(corrupt_listing_bench PRIVATE wirax_testing)
