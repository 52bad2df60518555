#include "wfs-client-nextarch/ccapi/meta/WfsGetStoragePolicyCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetStoragePolicyInnerCall.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"

void WfsGetStoragePolicyCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    const auto optionPath = options ? options->path : nullptr;
    if (!frame.ok() || !frame.resolve(optionPath)) {
        return;
    }
    auto& handle = frame.handle();
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& p) -> int8_t {
        VLOG(3) << "GetStoragePolicy " << WfsMetaCallFrame::shown(optionPath);
        const auto started = WfsMetaCallFrame::now();
        auto inner = std::make_shared<WfsGetStoragePolicyInnerCall>(frame.httpOptions());
        inner->setPath(p);
        inner->execute(handle);
        if (!handle->isOk()) {
            VLOG(2) << "Failed to GetStoragePolicy " << WfsMetaCallFrame::shown(p) << " from bucket "
                    << WfsMetaCallFrame::shown(frame.bucket()) << frame.errorTail();
            return 0;
        }
        const auto id = static_cast<int8_t>(WfsStoreContext::convertToWdoStoragePolicy(
            static_cast<uint8_t>(inner->getStoragePolicy())));
        // The id is written as the character of its code (68 is "D").
        VLOG(3) << "Successfully GetStoragePolicy " << WfsMetaCallFrame::shown(optionPath) << " storagePolicyId " << static_cast<char>(id)
                << " dur " << WfsMetaCallFrame::elapsedSince(started);
        return id;
    });
}
