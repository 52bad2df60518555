#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

class WdoOperationOptions;

// copyPart of the object-store adapter: the source's bytes rangeStart..rangeEnd (inclusive)
// copied by the store into one part of an open upload of the destination; the part's ETag
// is written into the caller's text.
struct WfsBeCopyPartRequest {
    WfsBeCopyPartRequest() = default;
    WfsBeCopyPartRequest(std::shared_ptr<std::string> from, std::shared_ptr<std::string> to,
                         std::shared_ptr<std::string> uploadId, int32_t partNumber, int64_t rangeStart,
                         int64_t rangeEnd, std::shared_ptr<WdoOperationOptions> options,
                         std::shared_ptr<std::string>& etag)
        : path(std::move(from)),
          dstPath(std::move(to)),
          uploadId(std::move(uploadId)),
          partNumber(partNumber),
          rangeStart(rangeStart),
          rangeEnd(rangeEnd),
          options(std::move(options)),
          etag(&etag) {}

    std::shared_ptr<std::string> path;
    std::shared_ptr<std::string> dstPath;
    std::shared_ptr<std::string> uploadId;
    int32_t partNumber = 0;  // from 1
    int64_t rangeStart = 0;
    int64_t rangeEnd = 0;  // inclusive
    std::shared_ptr<WdoOperationOptions> options;
    std::shared_ptr<std::string>* etag = nullptr;  // caller's text; receives the part's ETag on success
};
