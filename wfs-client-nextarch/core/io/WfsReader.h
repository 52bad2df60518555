#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "wirax-store/core/WdoReader.h"

class WfsFileInputStream;

// The store layer's reader over an open file-system input stream: each operation hands
// the request's file-system handle context and its arguments to the stream and gives back
// what the stream gives. No lock, check or log line of its own; destroying the reader does
// not close the stream.
class WfsReader : public WdoReader {
public:
    explicit WfsReader(std::shared_ptr<WfsFileInputStream> stream) : stream_(std::move(stream)) {}
    virtual ~WfsReader() = default;

    void pread(Ctx ctx, int64_t offset, int64_t length, char* buffer, int64_t& bytesRead) override;
    void preadv(Ctx ctx, std::vector<std::shared_ptr<WdoPreadRange>>& ranges, int64_t& bytesRead) override;
    void readFully(Ctx ctx, int64_t length, char* buffer) override;
    void read(Ctx ctx, int64_t length, char* buffer, int64_t& bytesRead) override;
    void seek(Ctx ctx, int64_t position) override;
    void close(Ctx ctx) override;
    int64_t getFileLength(Ctx ctx) override;
    int64_t tell(Ctx ctx) override;

private:
    std::shared_ptr<WfsFileInputStream> stream_;
};
