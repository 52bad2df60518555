#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

class WdoObjectPartInfo;
class WdoOperationOptions;

// completeUpload of the object-store adapter: joins the listed parts, in part-number order,
// into the object.
struct WfsBeCompleteUploadRequest {
    using Parts = std::shared_ptr<std::vector<std::shared_ptr<WdoObjectPartInfo>>>;

    WfsBeCompleteUploadRequest() = default;
    WfsBeCompleteUploadRequest(std::shared_ptr<std::string> path, std::shared_ptr<std::string> uploadId, Parts parts)
        : path(std::move(path)), uploadId(std::move(uploadId)), parts(std::move(parts)) {}

    std::shared_ptr<std::string> path;
    std::shared_ptr<std::string> uploadId;
    Parts parts;
    std::shared_ptr<std::string> crc64;  // out: the store's CRC-64 of the joined object; null when none
    std::shared_ptr<WdoOperationOptions> options;
};
