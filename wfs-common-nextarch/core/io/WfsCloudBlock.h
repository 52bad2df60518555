#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "wfs-common-nextarch/core/cloudbackend/WfsKvyFileStatus.h"
#include "wfs-common-nextarch/core/io/WfsBlockSlice.h"
#include "wfs-common-nextarch/core/io/WfsCloudBlockInter.h"

class WdoOperationOptions;
class WfsBlockInfo;
class WfsCloudBackendService;
class WfsExtendedBlock;
class WfsKvyBackend;

// One block whose data lives in the object store. A normal block is one object at
// <data dir>/<backend location>/<block id>, with its checksum meta object beside it
// ("<object>_<generation stamp>.meta"); a composed block is a directory of slice objects
// "0", "1", ... whose bytes, in index order, are the block's bytes, each slice with its own
// meta object "<index>_<generation stamp>.meta". init tells the two apart with one status
// request and lists a composed block's slices; reads then open the objects they touch
// afresh. init (and initCrcFile, getCrcFile, readChecksumData) change members and run
// alone; reads after init may run at the same time.
class WfsCloudBlock : public WfsCloudBlockInter {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using SliceList = std::vector<std::shared_ptr<WfsBlockSlice>>;

    WfsCloudBlock(std::shared_ptr<WfsCloudBackendService> backendService,
                  const std::shared_ptr<WfsExtendedBlock>& block, std::shared_ptr<WdoOperationOptions> options,
                  bool isInitGetCrcFileStatus);
    WfsCloudBlock(std::shared_ptr<WfsCloudBackendService> backendService, const std::shared_ptr<WfsBlockInfo>& block,
                  std::shared_ptr<WdoOperationOptions> options, bool isInitGetCrcFileStatus);
    ~WfsCloudBlock() override = default;

    // A missing block object is a normal block (its reads then fail). A composed block's
    // slices must be named by their exact decimal index, without gaps; anything else in its
    // directory that is not a meta object fails with 30005.
    std::shared_ptr<WfsStatus> init() override;
    std::shared_ptr<WfsStatus> read(char* buffer, int64_t offset, int64_t length) override;
    fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> asyncRead(char* buffer, int64_t offset, int64_t length) override;
    std::shared_ptr<WfsStatus> pread(char* buffer, int64_t offset, int64_t length) override;

    // Exactly `length` bytes of the object from `offset`, or empty (with a warning).
    StringPtr readBackendFile(const StringPtr& path, int64_t offset, int64_t length);
    // The CRC-32C of the last, partial chunk of the first `length` bytes of the data object
    // `path`, from those bytes read afresh; empty when `length` ends on a chunk boundary, or
    // (with a warning) when they cannot be read.
    std::optional<uint32_t> lastChunkCrc(const StringPtr& path, int64_t length);
    // The stored big-endian checksums of chunks [chunkIndex, chunkIndex + chunkCount) of a
    // normal block, or of the one slice of a composed block.
    std::shared_ptr<WfsStatus> readChecksumData(char* buffer, int64_t chunkIndex, int64_t chunkCount);

    // Copies a normal block's object and meta object (a block without one is copied alone),
    // or a composed block's whole directory, to `name` beside the block.
    std::shared_ptr<WfsStatus> copyTo(const std::shared_ptr<std::string>& name) override;
    // For a length within the block: new meta objects under the new stamp hold the kept
    // checksums of whole chunks and the CRC-32C of a partial last chunk read afresh; the old
    // meta object is removed after the new one is written (a whole slice's stays). The old
    // header must be the one every block writer writes. 30004 for a length outside the block.
    std::shared_ptr<WfsStatus> truncate(int64_t newLength, int64_t newGenerationStamp) override;
    std::shared_ptr<WfsStatus> updateCrcFile4Normal(int64_t newLength, int64_t newGenerationStamp);
    std::shared_ptr<WfsStatus> updateCrcFile4Composed(int64_t newLength, int64_t newGenerationStamp);
    // The old path with its last "_" + old stamp replaced by "_" + new stamp; empty (with a
    // warning) when the old path has no "_" + old stamp.
    static StringPtr getNewCrcFilename(const StringPtr& oldPath, const StringPtr& oldGenerationStamp,
                                       int64_t newGenerationStamp);
    // 0 written, -1 failed.
    int32_t writeNewCrcFile(const StringPtr& path, const StringPtr& content);
    std::shared_ptr<WfsStatus> removeOldCrcFile(const StringPtr& path);

    // Looks the normal block's meta object up, once.
    void initCrcFile();
    std::shared_ptr<WfsKvyFileStatus> getCrcFile();

    const StringPtr& getBlockId() const { return blockId; }
    const StringPtr& getBlockPath() const { return blockPath; }
    const StringPtr& getGenerationStamp() const { return generationStamp; }
    int32_t getBlockType() const { return blockType; }
    int64_t getNumBytes() const { return numBytes; }
    const std::shared_ptr<SliceList>& getSlices() const { return slices; }

    static constexpr int32_t kNormalBlock = 0;
    static constexpr int32_t kComposedBlock = 1;

protected:
    std::shared_ptr<WfsCloudBackendService> backendService;
    std::shared_ptr<WfsKvyBackend> backend;
    std::shared_ptr<WdoOperationOptions> options;
    StringPtr blockId;
    StringPtr backendLocation;
    StringPtr generationStamp;
    int32_t blockType = -1;
    StringPtr blockPath;
    std::shared_ptr<WfsKvyFileStatus> crcFileStatus;
    int64_t numBytes = 0;
    std::shared_ptr<SliceList> slices;
    bool crcFileInited = false;
    bool isInitGetCrcFileStatus = false;

    // A range the positioned reader has bounded by the block's length. Reads that reach past
    // the bytes the slices hold fail with 30005: the buffer is never left partly unfilled
    // under an OK.
    fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> readNormalBlock(char* buffer, int64_t offset, int64_t length);
    fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> readComposedBlock(char* buffer, int64_t offset, int64_t length);
    // The text of a shared string in a message: "<null>" when absent.
    static std::string shown(const StringPtr& value);
    // Opens `path` and reads exactly `length` bytes from `offset` into buffer.
    std::shared_ptr<WfsStatus> readObject(const StringPtr& path, char* buffer, int64_t offset, int64_t length);
    // The same as a task; the buffer must outlive it.
    fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> asyncReadObject(StringPtr path, char* buffer, int64_t offset,
                                                                     int64_t length);

private:
    std::shared_ptr<WfsStatus> lookUpCrcFile();
    // Writes the meta object `newMeta` for the first `length` bytes of the data object
    // `dataPath` from the old meta object `oldMeta`, then removes the old one.
    std::shared_ptr<WfsStatus> rewriteCrcFile(const StringPtr& oldMeta, const StringPtr& dataPath, int64_t length,
                                              const StringPtr& newMeta);
    std::shared_ptr<WfsStatus> initComposedBlock();
};
