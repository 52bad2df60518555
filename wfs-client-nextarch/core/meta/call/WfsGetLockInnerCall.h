#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-client-nextarch/core/meta/call/WfsGetLockInnerRequest.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallOf.h"
#include "wfs-client-nextarch/core/meta/response/WfsGetLockInnerResponse.h"

// Asks about a byte-range lock on one file (getLock); all five lock fields pass through
// unchanged both ways.
class WfsGetLockInnerCall : public WfsInnerCallOf<WfsGetLockInnerRequest, WfsGetLockInnerResponse> {
public:
    using WfsInnerCallOf::WfsInnerCallOf;

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void setClientName(const std::shared_ptr<std::string>& name) { request->setClientName(name); }
    void setOffset(int64_t v) { request->setOffset(v); }
    void setLength(int64_t v) { request->setLength(v); }
    void setPid(int64_t v) { request->setPid(v); }
    void setOwner(uint64_t v) { request->setOwner(v); }
    void setType(int16_t v) { request->setType(v); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) { runPath(ctx, linesOf("getLock path ")); }
    int64_t getOffset() const { return response->getOffset(); }
    int64_t getLength() const { return response->getLength(); }
    int64_t getPid() const { return response->getPid(); }
    uint64_t getOwner() const { return response->getOwner(); }
    int16_t getType() const { return response->getType(); }
};
