#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

class WdoOperationOptions;
class WdoPageData;

// uploadPart / asyncUploadPart of the object-store adapter: one numbered part of an open
// upload, from `length` bytes of `localFile` at `offset` or, without a local file, the
// first `length` bytes of `data` (or of `page`). The part's ETag is written into the
// caller's text.
struct WfsBeUploadPartRequest {
    WfsBeUploadPartRequest() = default;
    WfsBeUploadPartRequest(std::shared_ptr<std::string> path, std::shared_ptr<std::string> uploadId,
                           std::shared_ptr<std::string> data, int64_t length, int32_t partNumber,
                           std::shared_ptr<std::string>& etag)
        : path(std::move(path)),
          uploadId(std::move(uploadId)),
          data(std::move(data)),
          length(length),
          partNumber(partNumber),
          etag(&etag) {}

    std::shared_ptr<std::string> path;  // full URL of the object being uploaded
    std::shared_ptr<std::string> uploadId;
    std::shared_ptr<std::string> localFile;  // present (even empty): the part is read from it
    int64_t offset = 0;                      // of the part in localFile
    std::shared_ptr<std::string> data;       // the part's bytes when localFile is absent
    std::shared_ptr<WdoPageData> page;       // without localFile and data: its first `length` bytes
    int64_t length = 0;
    int32_t partNumber = 0;  // from 1
    std::shared_ptr<WdoOperationOptions> options;
    std::shared_ptr<std::string>* etag = nullptr;  // caller's text; receives the part's ETag on success
};
