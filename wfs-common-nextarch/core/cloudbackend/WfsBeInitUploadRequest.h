#pragma once

#include <memory>
#include <string>
#include <utility>

class WdoOperationOptions;

// initUpload of the object-store adapter: opens a multipart upload and writes its id into
// the caller's text.
struct WfsBeInitUploadRequest {
    WfsBeInitUploadRequest() = default;
    WfsBeInitUploadRequest(std::shared_ptr<std::string> path, std::shared_ptr<std::string>& uploadId,
                           std::shared_ptr<std::string> storageClass, std::shared_ptr<std::string> checksum,
                           std::shared_ptr<WdoOperationOptions> options)
        : path(std::move(path)),
          uploadId(&uploadId),
          storageClass(std::move(storageClass)),
          checksum(std::move(checksum)),
          options(std::move(options)) {}

    std::shared_ptr<std::string> path;                 // full URL of the object to upload
    std::shared_ptr<std::string>* uploadId = nullptr;  // caller's text; receives the new id on success
    std::shared_ptr<std::string> storageClass;         // sent when present and not empty
    std::shared_ptr<std::string> checksum;             // sent when present and not empty
    std::shared_ptr<WdoOperationOptions> options;
};
