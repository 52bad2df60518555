#include "wfs-client-nextarch/ccapi/meta/WfsUnarchiveCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsUnarchiveInnerCall.h"
#include "wirax-store/core/WdoUnarchiveResult.h"

void WfsUnarchiveCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    const auto optionPath = options ? options->path : nullptr;
    if (!frame.ok() || !frame.resolve(optionPath)) {
        return;
    }
    const int8_t storageClass = options->storageClass;
    // The class is written as the character of its code.
    const std::string detail =
        WfsMetaCallFrame::shown(optionPath) + " storageClass " + std::string(1, static_cast<char>(storageClass));
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& p) {
        std::shared_ptr<WdoUnarchiveResult> done;
        // The inner call refuses a class without a policy before anything is sent.
        if (frame.statusAttempt<WfsUnarchiveInnerCall>("Unarchive", detail, p,
                                                       [&](WfsUnarchiveInnerCall& inner, const auto& path) {
                                                           inner.setPath(path);
                                                           inner.setStorageClass(storageClass);
                                                       })) {
            done = std::make_shared<WdoUnarchiveResult>();
            done->handledByService = true;
        }
        return done;
    });
}
