#include "wirax-cloud/core/object/request/WdcInitiateMultipartUploadInnerRequest.h"

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"

WdcInitiateMultipartUploadInnerRequest::WdcInitiateMultipartUploadInnerRequest(std::string label)
    : name(std::move(label)),
      uploadsKey(std::make_shared<std::string>("uploads")),
      storageClass(std::make_shared<std::string>()) {
    setMethod(POST);
    addQueryParam(uploadsKey, std::make_shared<std::string>());
}

void WdcInitiateMultipartUploadInnerRequest::sendMetaInfo(const std::shared_ptr<WdoFileMetaInfo>& meta,
                                                          const StringPtr& header) {
    if (!meta) return;
    auto context = std::make_shared<WdcStoreHandleCtx>();
    auto text = WdcKvyUtils::fileMetaInfoToJsonString(context, meta);
    if (!context->isOk()) {
        const auto message = context->getStatus()->message;
        LOG(ERROR) << "failed to encode meta info : " << (message ? *message : std::string("<null>"));
        return;
    }
    if (text && !text->empty()) setHeader(header, text);
}
