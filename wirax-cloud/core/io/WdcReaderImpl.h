#pragma once

#include <cstdint>
#include <memory>

#include "wirax-cloud/core/io/WdcAbstractReader.h"

// The reading state behind a WdcReader: the stream position, the known file length and the
// stream. Checks arguments, clamps reads to the file length and reports the ends.
class WdcReaderImpl {
public:
    using Ctx = WdcAbstractReader::Ctx;

    explicit WdcReaderImpl(std::shared_ptr<WdcAbstractReader> reader) : reader(std::move(reader)) {}

    void seek(Ctx ctx, int64_t target);
    // bytesRead: the count, or -1 at or beyond the end (no error) and after a stream error.
    void read(Ctx ctx, int64_t offset, int64_t length, char* buffer, int64_t& bytesRead);
    // As read, but the position does not move and bytesRead is not written after an error.
    void pread(Ctx ctx, int64_t offset, int64_t length, char* buffer, int64_t& bytesRead);
    void readFully(Ctx ctx, int64_t length, char* buffer);

    int64_t position = 0;
    int64_t fileLength = 0;
    std::shared_ptr<WdcAbstractReader> reader;

private:
    // Steps shared by read and pread: false when the call is over (error, empty or end).
    bool prepare(Ctx& ctx, int64_t offset, int64_t length, int64_t& bytesRead);
};
