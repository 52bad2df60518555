# The object-store emulator serves the benchmark; libcurl sends the reference requests,
# V4-signed with OpenSSL's digests.
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
target_link_libraries(object_store_calls_bench PRIVATE wirax_testing CURL::libcurl OpenSSL::Crypto)
