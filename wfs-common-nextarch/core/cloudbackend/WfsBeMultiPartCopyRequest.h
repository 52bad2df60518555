#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

class WdoOperationOptions;

// multiPartCopyFile of the object-store adapter: the first `size` bytes of the source
// copied into the destination as a multipart upload of `partSize`-byte server-side range
// copies. The optional fields may stay unset.
struct WfsBeMultiPartCopyRequest {
    WfsBeMultiPartCopyRequest() = default;
    WfsBeMultiPartCopyRequest(std::shared_ptr<std::string> from, std::shared_ptr<std::string> to, int64_t size,
                              int64_t partSize)
        : path(std::move(from)), dstPath(std::move(to)), size(size), partSize(partSize) {}

    std::shared_ptr<std::string> path;             // source, full object URL
    std::shared_ptr<std::string> dstPath;          // destination, full object URL
    std::shared_ptr<std::string> storageClass;     // of the destination, given to the upload's initiation
    int64_t size = 0;                              // bytes to copy from offset 0
    int64_t partSize = 0;                          // bytes per part, above 0
    bool taggingDirective = false;                 // the options gain "x-kvy-tagging-directive: Replace"
    std::shared_ptr<WdoOperationOptions> options;  // given to every request of the copy
};
