#include "wirax-cloud/core/object/request/WdcPutObjectInnerRequest.h"

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"

WdcPutObjectInnerRequest::WdcPutObjectInnerRequest(std::string label)
    : name(std::move(label)), checksum(std::make_shared<std::string>()), storageClass(std::make_shared<std::string>()) {
    setMethod(PUT);
}

void WdcPutObjectInnerRequest::storeAndSend(StringPtr& field, StringPtr value, const StringPtr& header) {
    field = std::move(value);
    if (field && !field->empty()) setHeader(header, field);
}

void WdcPutObjectInnerRequest::sendMetaInfo(const StringPtr& header) {
    if (!metaInfo) return;
    auto context = std::make_shared<WdcStoreHandleCtx>();
    auto text = WdcKvyUtils::fileMetaInfoToJsonString(context, metaInfo);
    if (!context->isOk()) {
        const auto message = context->getStatus()->message;
        LOG(ERROR) << "failed to encode meta info : " << (message ? *message : std::string("<null>"));
        return;
    }
    if (text && !text->empty()) setHeader(header, text);
}
