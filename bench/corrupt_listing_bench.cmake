# Both emulators serve the benchmark; libcurl is the bare reference request.
find_package(CURL REQUIRED)
target_link_libraries(corrupt_listing_bench PRIVATE wirax_testing CURL::libcurl)
