#include "wirax-cloud/core/object/request/WdcInitiateMultipartUploadInnerRequest.h"

#include "wirax-cloud/core/object/request/WdcMetaInfoHeader.h"

WdcInitiateMultipartUploadInnerRequest::WdcInitiateMultipartUploadInnerRequest(std::string label)
    : name(std::move(label)),
      uploadsKey(std::make_shared<std::string>("uploads")),
      storageClass(std::make_shared<std::string>()) {
    setMethod(POST);
    addQueryParam(uploadsKey, std::make_shared<std::string>());
}

void WdcInitiateMultipartUploadInnerRequest::sendMetaInfo(const std::shared_ptr<WdoFileMetaInfo>& meta,
                                                          const StringPtr& header) {
    WdcMetaInfoHeader::set(*this, meta, header);
}
