#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class WdoObjectListPartResult;

// One page of the multipart uploads in progress: each with its key, upload id, initiation
// time and storage class.
class WdoListMultipartUploadsResult {
public:
    using StringPtr = std::shared_ptr<std::string>;

    virtual ~WdoListMultipartUploadsResult() = default;

    bool truncated = false;
    int32_t maxUploads = 1000;
    StringPtr bucket = std::make_shared<std::string>();
    StringPtr keyMarker = std::make_shared<std::string>();
    StringPtr delimiter = std::make_shared<std::string>();
    StringPtr uploadIdMarker = std::make_shared<std::string>();
    StringPtr nextKeyMarker = std::make_shared<std::string>();
    StringPtr nextUploadIdMarker = std::make_shared<std::string>();
    StringPtr prefix = std::make_shared<std::string>();
    std::shared_ptr<std::vector<StringPtr>> commonPrefixes = std::make_shared<std::vector<StringPtr>>();
    std::shared_ptr<std::vector<std::shared_ptr<WdoObjectListPartResult>>> uploadList;
};
