#include "wirax-cloud/core/object/request/WdcMetaInfoHeader.h"

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"

void WdcMetaInfoHeader::set(WdcObjectHttpRequest& request, const std::shared_ptr<WdoFileMetaInfo>& meta,
                            const std::shared_ptr<std::string>& header) {
    if (!meta) return;
    auto context = std::make_shared<WdcStoreHandleCtx>();
    auto text = WdcKvyUtils::fileMetaInfoToJsonString(context, meta);
    if (!context->isOk()) {
        const auto message = context->getStatus()->message;
        LOG(ERROR) << "failed to encode meta info : " << wcomOrNull(message);
        return;
    }
    if (text && !text->empty()) request.setHeader(header, text);
}
