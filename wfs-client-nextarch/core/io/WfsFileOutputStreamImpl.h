#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-client-nextarch/core/io/WfsOutputStreamInter.h"

// Writes an ordinary file: its data goes into blocks the namespace service allocates one after
// the other (addBlock), each written by a block writer. Until the first successful flush a
// block takes up to 16 GiB and is one object; from then on blocks are composed of slices and
// take at most the file's block size, so later flushes extend the open block. No bytes are
// buffered here: each append reaches the current block writer at once, cut only where a
// block ends.
//
// The first failure of a data operation is kept: every later append, flush, sync and tell
// reports it, and close reports it without completing the file. A close that failed ends
// the stream all the same, and every later call, a second close included, reports that
// failure again. Close (and dropping an open stream) always ends the lease registration and
// never leaves a multipart upload open.
class WfsFileOutputStreamImpl : public WfsOutputStreamInter {
public:
    // Largest block written before the first flush.
    static constexpr int64_t kInitialBlockCapacity = 17179869184;
    // How often completeFile is sent while the service answers that the file is not complete
    // yet (its last block not yet committed); the pause doubles from kCompleteRetryPauseMs.
    static constexpr int32_t kCompleteAttempts = 5;
    static constexpr int32_t kCompleteRetryPauseMs = 100;

    WfsFileOutputStreamImpl();
    // An open stream dropped without close gives up its block (aborting any multipart
    // upload) and ends its lease registration; the file is not completed.
    ~WfsFileOutputStreamImpl() override;

    void open(Ctx ctx, std::shared_ptr<WfsStoreSystem> store, std::shared_ptr<std::string> path,
              std::shared_ptr<WfsFileStatus> status, int32_t flag, int16_t permission, bool createParent,
              int32_t replication, int64_t blockSize, std::shared_ptr<WdoOperationOptions> options) override;
    // Refuses a file whose status gives a block size of 0 or less (30004): blocks could not
    // be cut. The stream is then closed again.
    void initAppend(Ctx ctx, std::shared_ptr<std::string> path, std::shared_ptr<WfsFileStatus> status,
                    std::shared_ptr<WfsLocatedBlock> lastBlock) override;
    void append(Ctx ctx, const char* data, int64_t length) override;
    // Only at the current position (where it is an append); elsewhere 30003.
    void write(Ctx ctx, int64_t position, const char* data, int64_t length) override;
    void flush(Ctx ctx) override;
    void tell(Ctx ctx, int64_t& position) override;
    void sync(Ctx ctx) override;
    // Only to the current position (nothing happens); elsewhere 30003.
    void seek(Ctx ctx, int64_t position) override;
    void close(Ctx ctx) override;
    std::string toString() override;
    void setError(std::shared_ptr<WfsStatus> status) override;

    std::shared_ptr<WfsStoreSystem> getFs() override;
    std::shared_ptr<std::string> getPath() override;
    int16_t getPermission() override;
    int32_t getFlag() override;
    bool getCreateParent() override;
    int32_t getReplication() override;
    int64_t getBlockSize() override;

    // The object-store storage class of a storage policy id; empty for the default class.
    static std::shared_ptr<std::string> getStorageClassFromPolicy(int32_t policy);

    // What a test needs to see of the block cycle.
    int64_t getBlockCapacity() const;
    bool isComposedMode() const;
    bool isContinueLastBlock() const;
    std::shared_ptr<WfsLocatedBlock> getCurrentBlock() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};
