# The object-store emulator serves the listing benchmark.
target_link_libraries(directory_listing_bench PRIVATE wirax_testing)
