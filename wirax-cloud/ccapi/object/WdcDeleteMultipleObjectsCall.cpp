#include "wirax-cloud/ccapi/object/WdcDeleteMultipleObjectsCall.h"

#include "wirax-cloud/ccapi/object/WdcObjectCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcDeleteFilesInnerCall.h"
#include "wirax-cloud/core/object/call/WdcDeleteMultipleObjectsInnerCall.h"
#include "wirax-cloud/core/object/response/WdcDeleteMultipleObjectsInnerResponse.h"
#include "wirax-store/core/WdoDeleteMultipleObjectsResult.h"
#include "wirax-store/core/WdoObjectDeleteResult.h"

namespace {
constexpr char kParallelKey[] = "WDO_DELETE_OBJECTS_OPTS_PARALLEL";
}  // namespace

void WdcDeleteMultipleObjectsCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    result.reset();
    auto prepared = WdcObjectCallFrame::prepare(ctx, options, false);
    if (!prepared) {
        return;
    }
    std::shared_ptr<WdoHandleCtx> base = prepared.ctx;
    const bool parallel = options->getBool(base, kParallelKey, false);
    if (!prepared.ctx->isOk()) {
        return;  // a flag that is no boolean (1008)
    }
    using Results = std::vector<std::shared_ptr<WdoDeleteMultipleObjectsResult>>;
    if (parallel) {
        WdcDeleteFilesInnerCall inner(prepared.options);
        inner.setBucket(options->bucket);
        inner.setObjects(options->objects);
        inner.setDeleteVersions(options->deleteVersions);
        inner.setQuiet(options->quiet);
        inner.setEncodingType(options->encodingType);
        inner.execute(prepared.ctx);
        if (prepared.ctx->isOk()) {
            result = std::make_shared<Results>();
        }
        return;
    }
    WdcDeleteMultipleObjectsInnerCall inner(prepared.options);
    inner.setBucket(options->bucket);
    inner.setObjects(options->objects);
    inner.setDeleteVersions(options->deleteVersions);
    inner.setQuiet(options->quiet);
    inner.setEncodingType(options->encodingType);
    inner.execute(prepared.ctx);
    if (!prepared.ctx->isOk()) {
        return;
    }
    auto deleted = std::make_shared<Results>();
    const auto& response = inner.getResponse();
    if (!options->quiet && response && response->getDeleteResults()) {
        for (const auto& entry : *response->getDeleteResults()) {
            if (!entry) continue;
            auto one = std::make_shared<WdoDeleteMultipleObjectsResult>();
            one->deleteMarker = entry->deleteMarker;
            one->key = entry->key;
            one->deleteMarkerVersionId = entry->deleteMarkerVersionId;
            deleted->push_back(std::move(one));
        }
    }
    result = std::move(deleted);
}
