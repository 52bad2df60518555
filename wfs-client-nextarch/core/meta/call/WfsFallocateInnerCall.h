#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-client-nextarch/core/meta/call/WfsFallocateInnerRequest.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallOf.h"
#include "wfs-client-nextarch/core/meta/response/WfsFallocateInnerResponse.h"

// Allocates or punches space in a byte range of a file (fallocate). Refused before anything
// is sent (30003): the no-hide-stale, collapse-range and zero-range bits ("Not supported
// flag <flag>"), and punch-hole without keep-size.
class WfsFallocateInnerCall : public WfsInnerCallOf<WfsFallocateInnerRequest, WfsFallocateInnerResponse> {
public:
    using WfsInnerCallOf::WfsInnerCallOf;

    static constexpr int32_t KEEP_SIZE = 0x01;
    static constexpr int32_t PUNCH_HOLE = 0x02;
    static constexpr int32_t UNSUPPORTED = 0x04 | 0x08 | 0x10;

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void setOffset(int64_t v) { request->setOffset(v); }
    void setLength(int64_t v) { request->setLength(v); }
    void setFlag(int32_t v) { request->setFlag(v); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
};
