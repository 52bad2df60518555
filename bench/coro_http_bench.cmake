# libcurl's easy interface as the reference client for coro_http_bench only; the test
# servers' nginx launcher serves the bodies.
find_package(CURL REQUIRED)
target_link_libraries(coro_http_bench PRIVATE wirax_testing CURL::libcurl)
