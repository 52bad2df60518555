#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-store/core/WdoOpenCall.h"
#include "wirax-store/core/metrics/WdoMetricCatalogue.h"

class WdoReader;
class WdoWriter;
class WfsFileInputStream;
class WfsFileOutputStream;
class WfsStoreHandleCtx;

// Opens one file of the file-system store as a stream and leaves the stream's new IO
// context in result: the reader of a file opened for reading, or the writer of one created
// or appended to, and the stream's uuid ("WDO_OPEN_OPTS_READ_WRITE_UUID", else a new one).
// Read bits (0x30000) win over write bits (0x8007); a flag value outside 1-262142, or one
// with neither a read nor a write bit, is refused with 4001 "open flags not supported".
// A path through a symbolic link (4133) is opened once more after the links are resolved.
class WfsOpenCall : public WdoOpenCall {
public:
    static constexpr int32_t kReadBits = 0x30000;
    static constexpr int32_t kWriteBits = 0x8007;
    static constexpr int32_t kMaxFlags = 0x3FFFE;
    static constexpr int64_t kDefaultBlockSize = 134217728;
    static constexpr WdoMetric kReadOpenCounter = WdoMetric::ReadStreamOpenCount;
    static constexpr WdoMetric kWriteOpenCounter = WdoMetric::WriteStreamOpenCount;

    using WdoOpenCall::WdoOpenCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;

    // The reader or writer of a newly opened stream, or nullptr with the failure on handle.
    std::shared_ptr<WdoReader> openReader(const std::shared_ptr<WfsStoreHandleCtx>& handle,
                                          const std::shared_ptr<std::string>& path,
                                          const std::shared_ptr<std::string>& uuid);
    std::shared_ptr<WdoWriter> openWriter(const std::shared_ptr<WfsStoreHandleCtx>& handle,
                                          const std::shared_ptr<std::string>& path,
                                          const std::shared_ptr<std::string>& uuid);

protected:
    // The streams a new reader or writer stands on.
    virtual std::shared_ptr<WfsFileInputStream> newInputStream();
    virtual std::shared_ptr<WfsFileOutputStream> newOutputStream();

private:
    std::shared_ptr<WdoIOContext> attempt(const std::shared_ptr<WfsStoreHandleCtx>& handle,
                                          const std::shared_ptr<std::string>& path,
                                          const std::shared_ptr<std::string>& uuid);
};
