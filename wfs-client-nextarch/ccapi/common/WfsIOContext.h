#pragma once

#include <memory>

#include "wirax-store/core/WdoIOContext.h"

class WdoReader;
class WdoStoreHandleCtx;
class WdoWriter;

// The IO context of an open file-system stream: the open call fills its reader or writer
// and its uuid; the stream IO calls find it in their handle context.
class WfsIOContext : public WdoIOContext {
public:
    ~WfsIOContext() override = default;

    // The file-system IO context of a request, or nullptr with the failure on ctx: the
    // handle must be the file-system store's and carry one (3005 "io context is null").
    static std::shared_ptr<WfsIOContext> of(const std::shared_ptr<WdoStoreHandleCtx>& ctx);
    // The side a read or a write needs; a stream opened the other way gives nullptr with
    // 4120 "stream not opened for reading" (or "writing") on ctx, so no data is dropped
    // silently.
    std::shared_ptr<WdoReader> readerFor(const std::shared_ptr<WdoStoreHandleCtx>& ctx) const;
    std::shared_ptr<WdoWriter> writerFor(const std::shared_ptr<WdoStoreHandleCtx>& ctx) const;
};
