# The service emulators and nginx (the canned object store) serve the benchmark; libcurl sends
# the reference requests, Kvy V4-signed with OpenSSL.
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
target_link_libraries(restore_blocks_bench PRIVATE wirax_testing CURL::libcurl OpenSSL::Crypto)
add_dependencies(restore_blocks_bench wiraxfsck)
target_compile_definitions(restore_blocks_bench PRIVATE WIRAXFSCK_BINARY="$<TARGET_FILE:wiraxfsck>")
