# Both emulators serve the benchmark; libcurl (S3 V4 signing of its own) is the reference reader.
find_package(CURL REQUIRED)
target_link_libraries(stream_read_bench PRIVATE wirax_testing CURL::libcurl)
