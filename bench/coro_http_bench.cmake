# libcurl's easy interface as the reference client for coro_http_bench only.
find_package(CURL REQUIRED)
target_link_libraries(coro_http_bench PRIVATE CURL::libcurl)
