#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-common-nextarch/core/io/WfsCloudBlock.h"

// A cloud block whose positional reads check every byte they return against the block's
// checksum meta objects: the CRC-32C of each 512-byte chunk touched, the last, partial chunk
// of an object included. init checks each meta object it will use (the 7-byte header and a
// length of 7 + 4 * ceil(n / 512) for the n bytes it covers: the block's length, or a
// slice's bytes inside the block, or all of a slice that goes on past the block's end) before
// any data is read. A mismatch reads checksums and data again, three attempts in all, then
// fails with 30005.
// asyncRead is the base's, unverified; asyncPread is the verified read as a task, and
// WfsVerifiedCloudBlock below offers the block with every read form verified. Concurrent
// preads are independent.
class WfsCloudBlockVerifyChecksum : public WfsCloudBlock {
public:
    WfsCloudBlockVerifyChecksum(std::shared_ptr<WfsCloudBackendService> backendService,
                                const std::shared_ptr<WfsExtendedBlock>& block,
                                std::shared_ptr<WdoOperationOptions> options);
    WfsCloudBlockVerifyChecksum(std::shared_ptr<WfsCloudBackendService> backendService,
                                const std::shared_ptr<WfsBlockInfo>& block,
                                std::shared_ptr<WdoOperationOptions> options);

    std::shared_ptr<WfsStatus> init() override;
    std::shared_ptr<WfsStatus> read(char* buffer, int64_t offset, int64_t length) override;
    std::shared_ptr<WfsStatus> pread(char* buffer, int64_t offset, int64_t length) override;
    // pread as a task; the buffer must outlive it.
    fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> asyncPread(char* buffer, int64_t offset, int64_t length);

    // Verified reads of a range the positioned reader has bounded by the block's length.
    std::shared_ptr<WfsStatus> preadNormalBlock(char* buffer, int64_t offset, int64_t length);
    std::shared_ptr<WfsStatus> preadComposedBlock(char* buffer, int64_t offset, int64_t length);
    fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> asyncPreadNormalBlock(char* buffer, int64_t offset,
                                                                           int64_t length);
    fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> asyncPreadComposedBlock(char* buffer, int64_t offset,
                                                                             int64_t length);
    // One verified read of [offset, offset + length) within the first `size` bytes (the block's)
    // of a data object of `objectSize` bytes, whose meta object covers either of the two.
    std::shared_ptr<WfsStatus> preadAndVerifyChecksum(const StringPtr& path,
                                                      const std::shared_ptr<WfsKvyFileStatus>& checksumStatus,
                                                      char* buffer, int64_t offset, int64_t length, int64_t size,
                                                      int64_t objectSize);
    fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> asyncPreadAndVerifyChecksum(
        StringPtr path, std::shared_ptr<WfsKvyFileStatus> checksumStatus, char* buffer, int64_t offset, int64_t length,
        int64_t size, int64_t objectSize);
    // The stored checksums of chunks [first, end).
    std::shared_ptr<WfsStatus> readBlockMeta(const std::shared_ptr<WfsKvyFileStatus>& checksumStatus, StringPtr& sums,
                                             int64_t first, int64_t end);
    // The same as a task; `sums` must outlive it.
    fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> asyncReadBlockMeta(
        std::shared_ptr<WfsKvyFileStatus> checksumStatus, StringPtr& sums, int64_t first, int64_t end);
    std::shared_ptr<WfsStatus> readBlockData(const StringPtr& path, char* buffer, int64_t offset, int64_t length);
    // True when every chunk of the data, the last partial one included, matches.
    static bool compareChecksum(const char* data, int64_t dataLength, const char* sums, int64_t sumsLength);

    int64_t getRealBlockSize() const { return realBlockSize; }

    // Further attempts after a mismatch.
    static constexpr int32_t _checksumRetryCnt = 2;

private:
    int64_t realBlockSize = 0;

    // The header and the length of a meta object covering the `dataLength` bytes of its object
    // inside the block, or all `objectLength` bytes of the object (a truncated block's last
    // slice may hold more than the block).
    std::shared_ptr<WfsStatus> checkMetaFile(const std::shared_ptr<WfsKvyFileStatus>& meta, int64_t dataLength,
                                             int64_t objectLength);
};

// A verifying block through the readable-block interface with every read form verified, the
// asynchronous one included: what a reader that hands out verified bytes only gives to code
// that may read either way (read-ahead and its background fetches, asynchronous fills). Set-up,
// copies and truncation are the block's own.
class WfsVerifiedCloudBlock : public WfsCloudBlockInter {
public:
    explicit WfsVerifiedCloudBlock(std::shared_ptr<WfsCloudBlockVerifyChecksum> block) : block_(std::move(block)) {}

    std::shared_ptr<WfsStatus> init() override { return block_->init(); }
    std::shared_ptr<WfsStatus> read(char* buffer, int64_t offset, int64_t length) override {
        return block_->pread(buffer, offset, length);
    }
    fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> asyncRead(char* buffer, int64_t offset, int64_t length) override {
        return block_->asyncPread(buffer, offset, length);
    }
    std::shared_ptr<WfsStatus> pread(char* buffer, int64_t offset, int64_t length) override {
        return block_->pread(buffer, offset, length);
    }
    std::shared_ptr<WfsStatus> copyTo(const std::shared_ptr<std::string>& name) override {
        return block_->copyTo(name);
    }
    std::shared_ptr<WfsStatus> truncate(int64_t newLength, int64_t newGenerationStamp) override {
        return block_->truncate(newLength, newGenerationStamp);
    }

    const std::shared_ptr<WfsCloudBlockVerifyChecksum>& block() const { return block_; }

private:
    const std::shared_ptr<WfsCloudBlockVerifyChecksum> block_;
};
