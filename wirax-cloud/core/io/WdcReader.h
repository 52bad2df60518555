#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-cloud/core/io/WdcReaderImpl.h"
#include "wirax-store/core/WdoReader.h"

class WdcObjectHttpOptions;
class WdcStoreConfig;

// An object opened for reading: the store layer's reader over the object IO stream that
// suits the object (the appendable reader for objects that may grow, the common reader
// otherwise). Adds the position, the known length, argument checks and the end-of-file
// answers. One thread at a time.
class WdcReader : public WdoReader {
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
    std::shared_ptr<WdcReaderImpl> impl;
};
