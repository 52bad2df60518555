/*
 * Creates a directory or an empty object. Both calls start with result false, resolve the path
 * through the call frame, run one inner call and set result true only after it succeeded. Mkdir
 * leaves the work to its inner call, while mknod puts an empty body with overwriting forbidden and
 * reports an occupied key as FileAlreadyExists.
 */
#include <memory>
#include <string>

#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/ccapi/meta/WdcMetaCallFrame.h"
#include "wirax-cloud/ccapi/meta/WdcMkdirCall.h"
#include "wirax-cloud/ccapi/meta/WdcMknodCall.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/meta/call/WdcCreateDirInnerCall.h"
#include "wirax-cloud/core/object/WdcObjectIdentity.h"
#include "wirax-cloud/core/object/call/WdcPutObjectInnerCall.h"
#include "wirax-store/core/WdoStatus.h"

void WdcMkdirCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    result = false;
    WdcMetaCallFrame frame(ctx, options);
    // The order matters: options is tested before its path is read, and key and bucket are used
    // only after resolve succeeded.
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
        // The answer is not needed, since the call ends here with result still false.
        frame.checked("mknod");
        return;
    }
    auto inner = frame.make<WdcPutObjectInnerCall>();
    inner->setBucket(frame.bucket());
    inner->setObject(frame.key());
    inner->setBody(std::make_shared<std::string>());
    // A refusal the put could not settle by reading the key (its own object stored by an
    // earlier send succeeds there) means another writer's object holds the key.
    inner->setForbidOverwrite(true);
    // Executed directly and not through frame.run, so that a refusal can be reworded before
    // frame.checked looks at the status.
    inner->execute(frame.handle());
    // With key a/b already taken, the status becomes "File already exists: a/b"; other failures
    // reach frame.checked with the status the put gave them.
    if (!frame.handle()->isOk() && wdcRefusedAsPresent(*frame.handle())) {
        frame.handle()->setObjectStatus(std::make_shared<WdcObjectStatus>(
            WdoCode::FileAlreadyExists, std::make_shared<std::string>("File already exists: " + *frame.key())));
    }
    if (!frame.checked("mknod")) {
        return;
    }
    result = true;
    frame.succeed("Successfully mknod " + frame.keyInBucket());
}
