# The raw OpenSSL calls the signer is measured against.
find_package(OpenSSL REQUIRED)
target_link_libraries(namespace_signer_bench PRIVATE OpenSSL::Crypto)
