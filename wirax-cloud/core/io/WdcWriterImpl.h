#pragma once

#include <cstdint>
#include <memory>

#include "wirax-cloud/core/io/WdcAbstractWriter.h"

// The writing state behind a WdcWriter: the count of bytes written, the periodic-flush
// clock and the stream. Cleans the stream up when it goes.
class WdcWriterImpl {
public:
    using Ctx = WdcAbstractWriter::Ctx;
    using StringPtr = WdcAbstractWriter::StringPtr;

    WdcWriterImpl(int64_t flushInterval, int64_t position, std::shared_ptr<WdcAbstractWriter> writer);
    ~WdcWriterImpl();

    void init(Ctx ctx, StringPtr path, StringPtr storageClass, StringPtr checksum, bool createParent, StringPtr uuid);

    int64_t lastFlushTime;  // milliseconds since the epoch
    int64_t flushInterval;  // milliseconds; below 0 no periodic flush
    int64_t position;
    std::shared_ptr<WdcAbstractWriter> writer;
};
