# Both emulators serve the benchmark, and nginx as a fast sink; libcurl (S3 V4 signing of its
# own) is the reference writer.
find_package(CURL REQUIRED)
target_link_libraries(stream_write_bench PRIVATE wirax_testing CURL::libcurl)
