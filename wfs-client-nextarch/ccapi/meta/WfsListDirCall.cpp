/*
 * Lists one page of a directory, with settings taken from the typed options and from named extra
 * options. The settings are merged and the page size is checked before anything is sent. The body
 * run on the resolved path then fills the inner call and converts each returned entry against the
 * request's URL.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsListDirCall.h"

#include <cstdint>
#include <limits>

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsListDirectoryInnerCall.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/core/util/WfsUtil.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoListDirResult.h"

void WfsListDirCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    if (!frame.ok() || !frame.resolve(options ? options->path : nullptr)) {
        return;
    }
    auto& handle = frame.handle();
    const bool recursive = options->recursive;
    bool iterative = options->iterative;
    const bool needLocation = options->needLocation;
    // Held in 64 bits until the range check, so that a large value is still seen whole there.
    int64_t maxKeys = options->maxKeys;
    auto marker = options->marker;
    bool isCmd = false;
    // Named options are applied after the typed fields and win over them: a maxKeys field of 500
    // with WDO_LIST_OPTS_MAX_KEYS set to 50 lists with 50. Keys not handled here change nothing.
    for (const auto& [key, value] : options->getAll()) {
        if (key == "WDO_LIST_OPTS_IS_CMD") {
            isCmd = options->getBool(key, false);
        } else if (key == "WDO_LIST_OPTS_IS_ITERATIVE") {
            iterative = options->getBool(key, false);
        } else if (key == "WDO_LIST_OPTS_MAX_KEYS") {
            maxKeys = options->getInt64(key, 100);
        } else if (key == "WDO_LIST_OPTS_MARKER") {
            marker = std::make_shared<std::string>(options->getString(key, ""));
        } else {
            // Values may be anything a caller put there: the key alone is shown.
            VLOG(99) << "unknown options " << key;
        }
    }
    // Both ends of the range are allowed: 2147483647 passes and 2147483648 is refused. Zero and
    // negative values within 32 bits go on to the service unchanged.
    if (maxKeys < std::numeric_limits<int32_t>::min() || maxKeys > std::numeric_limits<int32_t>::max()) {
        // Cut to 32 bits it would be another page size (2^32 would become 0).
        handle->setStatus(WfsStatus::InvalidArgument("max keys " + std::to_string(maxKeys) + " out of range"));
        LOG(WARNING) << WfsMetaCallFrame::shown(handle->getErrMsg());
        return;
    }
    const auto bucket = WfsMetaCallFrame::shown(frame.bucket());
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& resolved) {
        std::shared_ptr<WdoListDirResult> listing;
        auto p = std::make_shared<std::string>(*resolved);
        auto inner = frame.make<WfsListDirectoryInnerCall>();
        inner->setPath(p);
        inner->setRecursive(recursive);
        inner->setIterative(iterative);
        inner->setNeedLocation(needLocation);
        // The cast loses nothing, because the range was checked above.
        inner->setMaxKeys(static_cast<int32_t>(maxKeys));
        inner->setMarker(marker);
        inner->setIsCmd(isCmd);
        const auto where = *p + " from bucket " + bucket;
        if (!frame.send("listdir " + where, *inner, frame.failedOn("listdir", p))) {
            return listing;
        }
        frame.succeed("Successfully listdir " + where);
        listing = std::make_shared<WdoListDirResult>();
        // Created even when the service returns no list, so a successful listing has an empty
        // vector and not a null one. A null listing means that the send failed.
        listing->fileStatuses = std::make_shared<std::vector<std::shared_ptr<WdoFileStatus>>>();
        if (const auto& entries = inner->getListResult()) {
            listing->fileStatuses->reserve(entries->size());
            for (const auto& entry : *entries) {
                listing->fileStatuses->push_back(WfsUtil::convertWfsFileStatus(frame.url(), entry));
            }
        }
        // To go on with a truncated listing, the caller passes this marker in the next request.
        listing->nextMarker = inner->getNextMarker();
        listing->truncated = inner->isTruncated();
        return listing;
    });
}
