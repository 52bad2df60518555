#include "wirax-cloud/core/object/request/WdcPutObjectInnerRequest.h"

#include "wirax-cloud/core/object/request/WdcMetaInfoHeader.h"

WdcPutObjectInnerRequest::WdcPutObjectInnerRequest(std::string label)
    : name(std::move(label)), checksum(std::make_shared<std::string>()), storageClass(std::make_shared<std::string>()) {
    setMethod(PUT);
}

void WdcPutObjectInnerRequest::storeAndSend(StringPtr& field, StringPtr value, const StringPtr& header) {
    field = std::move(value);
    if (field && !field->empty()) setHeader(header, field);
}

void WdcPutObjectInnerRequest::sendMetaInfo(const StringPtr& header) {
    WdcMetaInfoHeader::set(*this, metaInfo, header);
}
