#include "wfs-client-nextarch/ccapi/meta/WfsMknodCall.h"

#include <cstdint>

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/io/WfsFileOutputStream.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoStatus.h"

namespace {

constexpr char kCreateParentKey[] = "WDO_CREATE_OPTS_IS_CREATE_PARENT";
constexpr char kReplicationKey[] = "WDO_CREATE_OPTS_REPLICATION";
constexpr char kBlockSizeKey[] = "WDO_CREATE_OPTS_BLOCKSIZE";
constexpr int32_t kCreateFlag = 1;
constexpr int64_t kDefaultBlockSize = 134217728;

}  // namespace

std::shared_ptr<WfsFileOutputStream> WfsMknodCall::newOutputStream() { return std::make_shared<WfsFileOutputStream>(); }

void WfsMknodCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    result = false;
    WfsMetaCallFrame frame(ctx, options);
    if (!frame.ok()) {
        return;
    }
    auto& handle = frame.handle();
    const auto store = handle->getWfsStoreSystem();
    bool createParent = options->createParent;
    const int16_t permission = options->permission;
    if (!frame.resolve(options->path)) {
        return;
    }
    int32_t replication = 1;
    // Kept in 64 bits: a block size above 2 GiB reaches the stream as given.
    int64_t blockSize = kDefaultBlockSize;
    for (const auto& [key, value] : options->getAll()) {
        if (key == kCreateParentKey) {
            createParent = options->getBool(key, true);
        } else if (key == kReplicationKey) {
            replication = options->getInt32(key, 1);
        } else if (key == kBlockSizeKey) {
            blockSize = options->getInt64(key, kDefaultBlockSize);
        } else {
            // Values may be anything a caller put there: the key alone is shown.
            VLOG(99) << "unknown options " << key;
        }
    }
    const auto bucket = WfsMetaCallFrame::shown(frame.bucket());
    frame.run(result, RESOLVE_SYMLINK_CREATE, [&](const std::shared_ptr<std::string>& p) {
        const auto where = WfsMetaCallFrame::shown(p) + " from bucket " + bucket;
        frame.begin("mknod " + where);
        auto stream = newOutputStream();
        stream->open(handle, store, p, kCreateFlag, permission, createParent, replication, blockSize, options,
                     std::make_shared<std::string>());
        if (!handle->isOk()) {
            return false;
        }
        stream->close(handle);
        if (!handle->isOk()) {
            const auto status = handle->getStatus();
            const auto message = handle->getErrMsg();
            handle->setError(status ? status->code : WdoCode::IOError,
                             std::make_shared<std::string>("WiraxFS close writer failed, internal error:" +
                                                           (message ? *message : std::string())));
            return false;
        }
        frame.succeed("Successfully mknod " + where);
        return true;
    });
}
