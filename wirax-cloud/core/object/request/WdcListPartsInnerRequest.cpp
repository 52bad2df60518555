#include "wirax-cloud/core/object/request/WdcListPartsInnerRequest.h"

WdcListPartsInnerRequest::WdcListPartsInnerRequest(std::string label)
    : maxPartsKey(std::make_shared<std::string>("max-parts")),
      partNumberMarkerKey(std::make_shared<std::string>("part-number-marker")),
      uploadIdKey(std::make_shared<std::string>("uploadId")),
      name(std::move(label)),
      uploadId(std::make_shared<std::string>()) {
    setMethod(GET);
}

void WdcListPartsInnerRequest::setUploadId(StringPtr id) {
    uploadId = id ? std::move(id) : std::make_shared<std::string>();
    addQueryParam(uploadIdKey, uploadId);
}

void WdcListPartsInnerRequest::setMaxParts(int32_t n) {
    maxParts = n;
    addQueryParam(maxPartsKey, std::make_shared<std::string>(std::to_string(n)));
}

void WdcListPartsInnerRequest::setPartNumMarker(int32_t n) {
    partNumMarker = n;
    addQueryParam(partNumberMarkerKey, std::make_shared<std::string>(std::to_string(n)));
}
