#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wirax-store/core/WdoIOOperation.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

// One synchronous request through a store's meta operation table, the way every command
// talks to the file-system store: a handle context without IO context, the table's option
// record and call, the store's perform on the calling thread, and the handle's status.
namespace WfsCmdStoreRequest {

// The file-system status of a request handle; a handle of another store has only the store
// layer's status, which keeps its code.
inline std::shared_ptr<WfsStatus> statusOf(const std::shared_ptr<WdoStoreHandleCtx>& ctx) {
    if (auto wfs = std::dynamic_pointer_cast<WfsStoreHandleCtx>(ctx)) {
        return wfs->getWfsStatus();
    }
    const auto status = ctx->getStatus();
    if (!status || status->isOk()) {
        return WfsStatus::OK();
    }
    return std::make_shared<WfsStatus>(status->code, status->message ? *status->message : std::string());
}

inline std::shared_ptr<WfsStatus> noMetaTable() {
    return std::make_shared<WfsStatus>(WfsCode::NotImplemented, "the store has no meta operation table");
}

inline std::shared_ptr<WdoMetaOperation> metaTableOf(const std::shared_ptr<WfsStoreSystem>& store) {
    return store->getMetaOperation();
}

// Builds the record with the table's defaults, lets fill set what the caller gives, lets the
// store perform the call, then lets take read the call (only when the table made one).
template <class Options, class Call, class Fill, class Take>
std::shared_ptr<WfsStatus> runMeta(
    const std::shared_ptr<WfsStoreSystem>& store, const std::shared_ptr<WdoMetaOperation>& meta,
    std::shared_ptr<Options> (WdoMetaOperation::*makeOptions)(std::shared_ptr<WdoStoreHandleCtx>),
    std::shared_ptr<Call> (WdoMetaOperation::*makeCall)(std::shared_ptr<WdoStoreHandleCtx>, std::shared_ptr<Options>),
    Fill&& fill, Take&& take) {
    if (!meta) {
        return noMetaTable();
    }
    auto ctx = store->createStoreHandleCtx(nullptr);
    auto options = ((*meta).*makeOptions)(ctx);
    fill(*options);
    auto call = ((*meta).*makeCall)(ctx, options);
    if (call) {
        store->perform(ctx, call);
        take(*call, *ctx);
    }
    return statusOf(ctx);
}

template <class Options, class Call, class Fill, class Take>
std::shared_ptr<WfsStatus> runMeta(
    const std::shared_ptr<WfsStoreSystem>& store,
    std::shared_ptr<Options> (WdoMetaOperation::*makeOptions)(std::shared_ptr<WdoStoreHandleCtx>),
    std::shared_ptr<Call> (WdoMetaOperation::*makeCall)(std::shared_ptr<WdoStoreHandleCtx>, std::shared_ptr<Options>),
    Fill&& fill, Take&& take) {
    return runMeta(store, metaTableOf(store), makeOptions, makeCall, std::forward<Fill>(fill),
                   std::forward<Take>(take));
}

// The same through the IO table, with the handle context made for the caller's stream (an
// empty IO context for an open).
template <class Options, class Call, class Fill, class Take>
std::shared_ptr<WfsStatus> runIo(
    const std::shared_ptr<WfsStoreSystem>& store, const std::shared_ptr<WdoIOContext>& io,
    std::shared_ptr<Options> (WdoIOOperation::*makeOptions)(std::shared_ptr<WdoStoreHandleCtx>),
    std::shared_ptr<Call> (WdoIOOperation::*makeCall)(std::shared_ptr<WdoStoreHandleCtx>, std::shared_ptr<Options>),
    Fill&& fill, Take&& take) {
    auto table = store->getIOOperation();
    if (!table) {
        return std::make_shared<WfsStatus>(WfsCode::NotImplemented, "the store has no IO operation table");
    }
    auto ctx = store->createStoreHandleCtx(io);
    auto options = ((*table).*makeOptions)(ctx);
    fill(*options);
    auto call = ((*table).*makeCall)(ctx, options);
    if (call) {
        store->perform(ctx, call);
        take(*call, *ctx);
    }
    return statusOf(ctx);
}

inline constexpr auto kNothing = [](auto&&...) {};

}  // namespace WfsCmdStoreRequest
