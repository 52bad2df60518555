#include "wirax-cloud/core/object/request/WdcUploadPartInnerRequest.h"

WdcUploadPartInnerRequest::WdcUploadPartInnerRequest(std::string label)
    : uploadIdKey(std::make_shared<std::string>("uploadId")),
      partNumberKey(std::make_shared<std::string>("partNumber")),
      uploadId(std::make_shared<std::string>()),
      name(std::move(label)) {
    setMethod(PUT);
}

void WdcUploadPartInnerRequest::setUploadId(StringPtr id) {
    uploadId = id ? std::move(id) : std::make_shared<std::string>();
    addQueryParam(uploadIdKey, uploadId);
}

void WdcUploadPartInnerRequest::setPartNum(int32_t number) {
    partNum = number;
    addQueryParam(partNumberKey, std::make_shared<std::string>(std::to_string(number)));
}
