#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class WdoOperationOptions;
class WfsStoreHandleCtx;
class WfsStoreSystem;

// One file of the file-system store opened for writing (created, or reopened for append).
// Every operation takes the request's handle context first and leaves its failure there as
// a WfsStatus; one mutex serialises the operations of a stream.
//
// This form checks the open's arguments as the full stream does (parameters, connection,
// flag); writing blocks is not part of the client yet, so an open that passes the checks
// is refused with 30003 and the operations of a stream that is not open answer 30005.
// The operations are virtual so that a stream of another kind can stand behind the writer.
class WfsFileOutputStream {
public:
    using Ctx = std::shared_ptr<WfsStoreHandleCtx>;

    // The flag bits: CREATE, OVERWRITE, APPEND, SYNC_BLOCK and RANDOM_WRITE.
    static constexpr int32_t kCreate = 0x1;
    static constexpr int32_t kOverwrite = 0x2;
    static constexpr int32_t kAppend = 0x4;
    static constexpr int32_t kSyncBlock = 0x8;
    static constexpr int32_t kRandomWrite = 0x8000;

    WfsFileOutputStream() = default;
    virtual ~WfsFileOutputStream() = default;

    // Refuses an empty path, a negative replication or block size (30004 "Invalid
    // parameter."), a missing or unconnected store (30005 "TqrFileSystem: not connected.")
    // and any flag but 1-5, 9-13 and 0x8000-0x8003 after the store's "delta.enable" added
    // RANDOM_WRITE (30004 "Invalid flag." and the value).
    virtual void open(Ctx ctx, std::shared_ptr<WfsStoreSystem> store, std::shared_ptr<std::string> path, int32_t flag,
                      int16_t permission, bool createParent, int32_t replication, int64_t blockSize,
                      std::shared_ptr<WdoOperationOptions> options, std::shared_ptr<std::string> uuid);
    // Writes at the end of the stream.
    virtual void append(Ctx ctx, const char* data, int64_t length);
    virtual void write(Ctx ctx, int64_t position, const char* data, int64_t length);
    virtual void seek(Ctx ctx, int64_t position);
    virtual void flush(Ctx ctx);
    virtual void tell(Ctx ctx, int64_t& position);
    virtual void close(Ctx ctx);

    static bool isAcceptedFlag(int32_t flag);

protected:
    // 30005 on ctx while the stream is not open; true when it is.
    bool checkOpen(const Ctx& ctx) const;

    bool open_ = false;
    int32_t flag_ = 0;
    std::shared_ptr<std::string> uuid_;
    std::mutex mutex_;
};
