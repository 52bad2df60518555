#pragma once

// The MD5 of bytes in hex, computed apart from the store: what the object-store emulator
// reports as an object's md5 and puts into a part's ETag.
#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <string>

namespace wfs_backend_testing {

inline std::string md5Hex(const std::string& bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_md5(), nullptr);
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < size; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

}  // namespace wfs_backend_testing
