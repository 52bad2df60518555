# The raw OpenSSL calls the signers are measured against.
find_package(OpenSSL REQUIRED)
target_link_libraries(object_signer_bench PRIVATE OpenSSL::Crypto)
