/*
 * Carries one page of uploaded parts as plain data.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class WdoObjectPartInfo;

// One page of the parts of a multipart upload.
class WdoListPartsResult {
public:
    using StringPtr = std::shared_ptr<std::string>;

    virtual ~WdoListPartsResult() = default;

    bool truncated = false;
    // Starts at -1, which tells an unset limit from zero.
    int32_t maxParts = -1;
    int32_t nextPartNumberMarker = -1;
    StringPtr bucket = std::make_shared<std::string>();
    StringPtr object = std::make_shared<std::string>();
    StringPtr uploadId = std::make_shared<std::string>();
    // Starts null, unlike the strings above, so check it before iterating.
    std::shared_ptr<std::vector<std::shared_ptr<WdoObjectPartInfo>>> partList;
};
