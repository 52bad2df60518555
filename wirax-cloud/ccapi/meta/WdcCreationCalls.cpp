#include <memory>
#include <string>

#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/ccapi/meta/WdcMetaCallFrame.h"
#include "wirax-cloud/ccapi/meta/WdcMkdirCall.h"
#include "wirax-cloud/ccapi/meta/WdcMknodCall.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/meta/call/WdcCreateDirInnerCall.h"
#include "wirax-cloud/core/object/call/WdcPutObjectInnerCall.h"
#include "wirax-store/core/WdoStatus.h"

namespace {

// The store's refusal of a write onto a present key: Kvy answers FileAlreadyExists to
// forbid-overwrite, S3 PreconditionFailed to "If-None-Match: *".
bool refusedAsPresent(const std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    auto status = std::dynamic_pointer_cast<WdcObjectStatus>(ctx->getStatus());
    return status && status->errorCode &&
           (*status->errorCode == "FileAlreadyExists" || *status->errorCode == "PreconditionFailed");
}

}  // namespace

void WdcMkdirCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    result = false;
    WdcMetaCallFrame frame(ctx, options);
    if (!frame.ok() || !options || !frame.resolve(options->path)) {
        return;
    }
    frame.begin("Create dir " + frame.keyInBucket());
    auto inner = frame.make<WdcCreateDirInnerCall>();
    inner->setBucket(frame.bucket());
    inner->setPath(frame.key());
    inner->setCreateParent(options->createParent);
    inner->setMetaInfo(options->metaInfo);
    if (!frame.run(*inner, "Create dir")) {
        return;
    }
    result = true;
    frame.succeed("Successfully Create dir " + frame.keyInBucket());
}

void WdcMknodCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    result = false;
    WdcMetaCallFrame frame(ctx, options);
    if (!frame.ok() || !options || !frame.resolve(options->path)) {
        return;
    }
    frame.begin("Mknod " + frame.keyInBucket());
    if (frame.key()->empty()) {
        // The bucket's root is always there, as a directory.
        frame.handle()->setObjectStatus(std::make_shared<WdcObjectStatus>(
            WdoCode::FileAlreadyExists, std::make_shared<std::string>("File already exists: /")));
        frame.checked("mknod");
        return;
    }
    auto inner = frame.make<WdcPutObjectInnerCall>();
    inner->setBucket(frame.bucket());
    inner->setObject(frame.key());
    inner->setBody(std::make_shared<std::string>());
    inner->setForbidOverwrite(true);
    inner->execute(frame.handle());
    if (!frame.handle()->isOk() && refusedAsPresent(frame.handle())) {
        frame.handle()->setObjectStatus(std::make_shared<WdcObjectStatus>(
            WdoCode::FileAlreadyExists, std::make_shared<std::string>("File already exists: " + *frame.key())));
    }
    if (!frame.checked("mknod")) {
        return;
    }
    result = true;
    frame.succeed("Successfully mknod " + frame.keyInBucket());
}
