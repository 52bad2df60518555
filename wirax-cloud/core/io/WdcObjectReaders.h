#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wirax-cloud/core/io/WdcAbstractReader.h"

class WcomPositionedReader;
class WcomPrereadController;
class WdcObjectHttpOptions;
class WdcPrereadMetrics;
class WdcReaderContext;
class WdcStoreConfig;

// The reader of an object opened for reading. Sequential reads go through read-ahead;
// positional reads are one exact ranged read (or read-ahead, when the read profile says so);
// vectored reads are sorted, merged into neighbouring spans and read concurrently. Every
// read fills exactly what was asked or fails: a range past the known length is refused with
// 1001 before anything is sent. Calls on one reader must not overlap.
class WdcCommonReader : public WdcAbstractReader {
public:
    WdcCommonReader(std::shared_ptr<WdcObjectHttpOptions> options, std::shared_ptr<WdcStoreConfig> config,
                    std::shared_ptr<std::string> streamId);

    void init(Ctx ctx, std::shared_ptr<std::string> path, int64_t length, bool columnar) override;
    void read(Ctx ctx, int64_t offset, int64_t length, char* buffer) override;
    void pread(Ctx ctx, int64_t offset, int64_t length, char* buffer) override;
    // The caller's list is left sorted by offset, then length.
    void preadv(Ctx ctx, std::vector<std::shared_ptr<WdoPreadRange>>& ranges) override;
    void close(Ctx ctx) override;
    int64_t updateFileSizeIfNeed(Ctx ctx, int64_t offset, int64_t length) override;

    // The groups one vectored read sends for a sorted list; empty ranges join no group.
    struct Group {
        int64_t start = 0;
        int64_t length = 0;
        std::shared_ptr<std::vector<std::shared_ptr<WdoPreadRange>>> ranges;
    };
    static std::vector<Group> mergeRanges(const std::vector<std::shared_ptr<WdoPreadRange>>& sorted,
                                          int64_t minSeekSize, int64_t maxMergedSize);

protected:
    // False with the failure in ctx when [offset, offset + length) is not inside the object.
    bool checkRange(const Ctx& ctx, int64_t offset, int64_t length, const char* buffer) const;
    void buildController();

    const std::shared_ptr<WdcObjectHttpOptions> options_;
    const std::shared_ptr<WdcStoreConfig> config_;
    const std::shared_ptr<std::string> streamId_;
    std::shared_ptr<std::string> path_;
    int64_t length_ = 0;
    bool columnar_ = false;
    std::shared_ptr<WcomPrereadController> controller_;
    std::shared_ptr<WdcReaderContext> context_;
    std::shared_ptr<WcomPositionedReader> positioned_;
    std::shared_ptr<WdcPrereadMetrics> metrics_;
};

// The reader of an object that may grow while it is read: a read past the known end asks the
// store for the current length (at most once per refresh interval, when one is set) and
// rebuilds read-ahead for the new length.
class WdcAppendableReader : public WdcCommonReader {
public:
    WdcAppendableReader(std::shared_ptr<WdcObjectHttpOptions> options, std::shared_ptr<WdcStoreConfig> config,
                        int32_t refreshIntervalSeconds, std::shared_ptr<std::string> streamId);

    void read(Ctx ctx, int64_t offset, int64_t length, char* buffer) override;
    void pread(Ctx ctx, int64_t offset, int64_t length, char* buffer) override;
    int64_t updateFileSizeIfNeed(Ctx ctx, int64_t offset, int64_t length) override;

    // Tests move the last refresh back in time.
    void setLastRefresh(int64_t seconds) { lastRefresh_ = seconds; }

private:
    const int32_t refreshInterval_;
    int64_t lastRefresh_;
};

// Puts the two readers into the stream factory's empty reader slots.
void wdcRegisterObjectReaders();
