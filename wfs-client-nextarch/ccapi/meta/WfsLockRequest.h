#pragma once

#include <memory>
#include <optional>
#include <string>

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoLockInfo.h"

// The opening of the lock calls (query, set): the caller's lock record, copied, once the
// path resolved; nothing when the record is missing (refused before anything is sent) or
// the path does not resolve.
template <class Call>
std::optional<WdoLockInfo> wfsOpenLockCall(WfsMetaCallFrame& frame, Call& call) {
    if (!frame.ok()) {
        return std::nullopt;
    }
    if (!call.options->lockInfo) {
        frame.handle()->setStatus(WfsStatus::InvalidArgument("lockInfo is null"));
        LOG(WARNING) << "lockInfo is null";
        return std::nullopt;
    }
    if (!frame.resolve(call.options->path)) {
        return std::nullopt;
    }
    return *call.options->lockInfo;
}

// The lock's fields as a log line shows them.
inline std::string wfsLockText(const WdoLockInfo& lock) {
    return " offset " + std::to_string(lock.offset) + " length " + std::to_string(lock.length) + " type " +
           std::to_string(lock.type) + " pid " + std::to_string(lock.pid) + " owner " + std::to_string(lock.owner);
}

// Sets the lock's fields on a lock request.
template <class Inner>
void wfsSetLockFields(Inner& inner, const WdoLockInfo& lock) {
    inner.setOffset(lock.offset);
    inner.setLength(lock.length);
    inner.setType(lock.type);
    inner.setPid(lock.pid);
    inner.setOwner(lock.owner);
}
