# The object-store emulator serves the benchmark; libcurl is the bare reference request.
find_package(CURL REQUIRED)
target_link_libraries(object_store_calls_bench PRIVATE wirax_testing CURL::libcurl)
