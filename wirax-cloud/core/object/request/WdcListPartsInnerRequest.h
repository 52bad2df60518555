#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"

// One page of the parts of a multipart upload: GET with "uploadId", "part-number-marker"
// and "max-parts", each added by its setter at once (a key whose setter was not called is
// not sent).
class WdcListPartsInnerRequest : public WdcObjectHttpRequest {
public:
    explicit WdcListPartsInnerRequest(std::string name);
    ~WdcListPartsInnerRequest() override = default;

    virtual void setEncodingType(StringPtr) {}

    void setUploadId(StringPtr id);
    void setMaxParts(int32_t n);
    void setPartNumMarker(int32_t n);
    const StringPtr& getUploadId() const { return uploadId; }
    int32_t getMaxParts() const { return maxParts; }
    int32_t getPartNumMarker() const { return partNumMarker; }
    const std::string& getName() const { return name; }

    void prepareRequest() {}

private:
    StringPtr maxPartsKey;
    StringPtr partNumberMarkerKey;
    StringPtr uploadIdKey;
    std::string name;
    StringPtr uploadId;
    int32_t maxParts = 1000;
    int32_t partNumMarker = 0;
};
