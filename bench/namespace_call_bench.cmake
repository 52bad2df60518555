# The emulator serves the requests; libcurl and OpenSSL make the raw reference request.
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
target_link_libraries(namespace_call_bench PRIVATE wirax_testing CURL::libcurl OpenSSL::Crypto)
