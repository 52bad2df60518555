#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"

// One part of a multipart upload: PUT with the query keys "uploadId" and "partNumber",
// written by their setters at once. The body is set on the request by the call.
class WdcUploadPartInnerRequest : public WdcObjectHttpRequest {
public:
    explicit WdcUploadPartInnerRequest(std::string name);
    ~WdcUploadPartInnerRequest() override = default;

    virtual void setEncodingType(StringPtr) {}

    // Adds "uploadId" with the id, whatever it is (an absent id is sent empty).
    void setUploadId(StringPtr id);
    void setPartNum(int32_t number);
    const StringPtr& getUploadId() const { return uploadId; }
    int32_t getPartNum() const { return partNum; }
    const std::string& getName() const { return name; }

    void prepareRequest() {}

private:
    StringPtr uploadIdKey;
    StringPtr partNumberKey;
    int32_t partNum = 0;
    StringPtr uploadId;
    std::string name;
};
