#pragma once

#include <memory>
#include <string>
#include <utility>

class WdoOperationOptions;

// abortUpload of the object-store adapter: drops an open upload and its parts.
struct WfsBeAbortUploadRequest {
    WfsBeAbortUploadRequest() = default;
    WfsBeAbortUploadRequest(std::shared_ptr<std::string> path, std::shared_ptr<std::string> uploadId)
        : path(std::move(path)), uploadId(std::move(uploadId)) {}

    std::shared_ptr<std::string> path;
    std::shared_ptr<std::string> uploadId;
    std::shared_ptr<WdoOperationOptions> options;
};
