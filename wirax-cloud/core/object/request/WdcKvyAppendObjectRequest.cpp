#include "wirax-cloud/core/object/request/WdcKvyAppendObjectRequest.h"

#include "wirax-cloud/core/object/WdcObjectConstants.h"

WdcKvyAppendObjectRequest::WdcKvyAppendObjectRequest(std::string label)
    : name(std::move(label)),
      position(std::make_shared<std::string>("0")),
      checksum(std::make_shared<std::string>()),
      storageClass(std::make_shared<std::string>()),
      appendKey(std::make_shared<std::string>("append")),
      positionKey(std::make_shared<std::string>("position")),
      contentType(std::make_shared<std::string>("text/plain")) {
    setMethod(POST);
    setObjectType(WDC_OBJECT_TYPE_KVY);
    setHeader(KVY_CONTENT_TYPE, contentType);
    addQueryParam(appendKey, std::make_shared<std::string>());
}

void WdcKvyAppendObjectRequest::setChecksum(StringPtr value) {
    checksum = std::move(value);
    if (checksum && !checksum->empty()) setHeader(KVY_CHECKSUM_CRC32_KEY, checksum);
}

void WdcKvyAppendObjectRequest::setStorageClass(StringPtr value) {
    storageClass = std::move(value);
    if (storageClass && !storageClass->empty()) setHeader(KVY_STORAGE_CLASS_KEY, storageClass);
}

void WdcKvyAppendObjectRequest::prepareRequest() { addQueryParam(positionKey, position); }
