# The private nginx launcher of the tests serves the benchmark's bodies; libcurl is the
# bare reference loop.
find_package(CURL REQUIRED)
target_link_libraries(http_transport_bench PRIVATE wirax_testing CURL::libcurl)
