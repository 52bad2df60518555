#include "wirax-cloud/ccapi/object/WdcAppendObjectCall.h"

#include <string>

#include "wirax-cloud/ccapi/object/WdcObjectCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcKvyAppendObjectCall.h"
#include "wirax-cloud/core/object/response/WdcKvyAppendObjectResponse.h"
#include "wirax-store/core/WdoAppendObjectResult.h"

void WdcAppendObjectCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto prepared = WdcObjectCallFrame::prepare(ctx, options, true);
    if (!prepared) {
        result.reset();
        return;
    }
    if (!options->body) {
        options->body = options->buffer == nullptr || options->length <= 0
                            ? std::make_shared<std::string>()
                            : std::make_shared<std::string>(options->buffer, static_cast<size_t>(options->length));
    }
    if (WdcObjectCallFrame::refuseUnlessKvy(prepared, "AppendObject")) {
        return;
    }
    WdcKvyAppendObjectCall inner(prepared.options);
    inner.setBucket(options->bucket);
    inner.setObject(options->key);
    inner.setBody(options->body);
    inner.setPosition(options->position);
    inner.setChecksum(options->checksum);
    inner.setStorageClass(options->storageClass);
    inner.execute(prepared.ctx);
    const auto& response = inner.getResponse();
    if (!prepared.ctx->isOk() || !response) {
        result.reset();
        return;
    }
    auto appended = std::make_shared<WdoAppendObjectResult>();
    appended->size = response->getSize();
    appended->nextPosition = response->getNextPosition();
    appended->etag = response->getEtag();
    appended->checksumCrc64 = response->getChecksumCrc64();
    result = std::move(appended);
}
