#pragma once

#include <cstdint>
#include <memory>
#include <string>

class WfsCloudBackendService;
class WfsLocatedBlock;
class WfsStoreHandleCtx;

// Writes one block of a file as objects of the object store. The output stream makes one
// per block: init once, writes, flushes where the kind allows, close once. Every outcome is
// the handle context's status, tested by the caller after each call. One thread at a time.
class WfsBlockWriter {
public:
    virtual ~WfsBlockWriter() = default;
    virtual void init(const std::shared_ptr<WfsStoreHandleCtx>& ctx) = 0;
    virtual void write(const std::shared_ptr<WfsStoreHandleCtx>& ctx, const char* data, int64_t length) = 0;
    virtual void flush(const std::shared_ptr<WfsStoreHandleCtx>& ctx) = 0;
    virtual void close(const std::shared_ptr<WfsStoreHandleCtx>& ctx) = 0;

    // Whether a block location the namespace service sent may become part of an object key:
    // relative, without empty, "." or ".." segments, and without control characters.
    static bool isSafeLocation(const std::shared_ptr<std::string>& location);
    // The object path of the block's key "<location>/<block id>" below the data directory;
    // null, with 30004 on the handle context, when the block's location is not safe.
    static std::shared_ptr<std::string> blockObjectPath(const std::shared_ptr<WfsStoreHandleCtx>& ctx,
                                                        const std::shared_ptr<WfsCloudBackendService>& service,
                                                        const std::shared_ptr<WfsLocatedBlock>& block);
};
