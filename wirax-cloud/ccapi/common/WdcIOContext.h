#pragma once

#include <memory>
#include <string>

#include "wirax-store/core/WdoIOContext.h"

class WdcReader;
class WdcWriter;
class WdoStoreHandleCtx;

// The context of one open object stream: its reader (read open) or writer (write open),
// never both, and the open's uuid. Made by the open call, which also fills the store
// layer's own reader, writer and uuid members with the same objects; shared by the handle
// contexts of the stream's IO calls.
class WdcIOContext : public WdoIOContext {
public:
    WdcIOContext() = default;
    ~WdcIOContext() override = default;

    // The object IO context of a request, or nullptr with the failure on ctx: the handle
    // must be the object store's and carry one (3005 "io context is null").
    static std::shared_ptr<WdcIOContext> of(const std::shared_ptr<WdoStoreHandleCtx>& ctx);
    // The side a read or a write needs; a stream opened the other way gives nullptr with
    // 4120 "stream not opened for reading" (or "writing") on ctx, so that no caller takes
    // a dropped write or an empty read for a success.
    std::shared_ptr<WdcReader> readerFor(const std::shared_ptr<WdoStoreHandleCtx>& ctx) const;
    std::shared_ptr<WdcWriter> writerFor(const std::shared_ptr<WdoStoreHandleCtx>& ctx) const;

    std::shared_ptr<WdcReader> reader;
    std::shared_ptr<WdcWriter> writer;
    std::shared_ptr<std::string> streamUuid;
};
