#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "wirax-cloud/core/io/WdcAbstractReader.h"
#include "wirax-store/core/WdoReader.h"
#include "wirax-store/core/io/WcomPositionedReader.h"

class WdcObjectHttpOptions;
class WdcStoreConfig;

// An object opened for reading: the store layer's reader over the object IO stream that
// suits the object (the appendable reader for objects that may grow, the common reader
// otherwise). The position, bounds and end-of-file answers are the positioned reader's; this
// class keeps the store layer's result conventions (-1 bytes after a failed sequential read,
// no count after a failed positional one) and its own refusal texts. One thread at a time.
class WdcReader final : public WdoReader {
public:
    struct Options {
        std::shared_ptr<WdcObjectHttpOptions> objectHttpOptions;
        std::shared_ptr<WdcStoreConfig> storeConfig;
        bool appendable = false;
        std::shared_ptr<std::string> path;
        int64_t fileLength = 0;
        int32_t fileStatusInterval = -1;
        std::shared_ptr<std::string> uuid;
        bool columnar = false;
    };

    explicit WdcReader(Options options);

    // Called once by the open call, which checks the context afterwards.
    void init(Ctx ctx);

    void pread(Ctx ctx, int64_t offset, int64_t length, char* buffer, int64_t& bytesRead) override;
    void preadv(Ctx ctx, std::vector<std::shared_ptr<WdoPreadRange>>& ranges, int64_t& bytesRead) override;
    void readFully(Ctx ctx, int64_t length, char* buffer) override;
    void read(Ctx ctx, int64_t length, char* buffer, int64_t& bytesRead) override;
    void seek(Ctx ctx, int64_t position) override;
    void close(Ctx ctx) override;
    int64_t getFileLength(Ctx ctx) override;
    int64_t tell(Ctx ctx) override;

private:
    bool available(const Ctx& ctx);

    Options options;
    std::shared_ptr<WdcAbstractReader> stream;
    std::shared_ptr<std::atomic<int64_t>> fileLength = std::make_shared<std::atomic<int64_t>>(0);
    // The position and its reads, and the positional reads beside it (vectored reads are the
    // stream's own: it merges neighbouring ranges and reads the groups side by side).
    std::shared_ptr<WcomPositionedReader> sequential;
    std::shared_ptr<WcomPositionedReader> positional;
};
