#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

class WdoOperationOptions;

// put of the object-store adapter: one whole object in one request, its body either
// `length` bytes of `localFile` from `offset` or, without a local file, the `length` bytes
// at `data`, which the caller keeps alive until put returns.
struct WfsBePutRequest {
    WfsBePutRequest() = default;
    WfsBePutRequest(std::shared_ptr<std::string> path, std::shared_ptr<std::string> localFile, int64_t length,
                    int64_t offset, std::shared_ptr<std::string> storageClass, std::shared_ptr<std::string> checksum)
        : path(std::move(path)),
          length(length),
          localFile(std::move(localFile)),
          offset(offset),
          storageClass(std::move(storageClass)),
          checksum(std::move(checksum)) {}

    std::shared_ptr<std::string> path;          // full object URL
    const char* data = nullptr;                 // in-memory body, read when localFile is absent
    int64_t length = 0;                         // bytes to write
    std::shared_ptr<std::string> localFile;     // present (even empty): the body is read from it
    int64_t offset = 0;                         // of the body in localFile
    std::shared_ptr<std::string> storageClass;  // sent when present and not empty
    std::shared_ptr<std::string> checksum;      // sent when present and not empty
    std::shared_ptr<std::string> crc64;         // out: the store's CRC-64 of the object; null when it named none
    std::shared_ptr<WdoOperationOptions> options;
};
