#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"

class WdoFileChecksum;
class WfsBlockChecksum;
struct WfsBlockSlice;
class WfsCloudBackendService;
class WfsCloudBlock;
class WfsFileStatus;
class WfsLocatedBlock;
class WfsStoreHandleCtx;
struct WfsKvyFileStatus;

// The checksum of a file computed by the client from the chunk CRC-32Cs that the blocks'
// checksum meta objects hold (no block data is read, but for a block's end inside a chunk
// whose stored CRC also covers a slice's bytes past the block): MD5-of-MD5-of-CRC over
// logical blocks of the block size, or COMPOSITE-CRC, the CRC-32C of the file's bytes, as the store's
// "checksum.combine.mode" chooses. Every meta object is checked before its CRCs are used
// (the 7-byte header and a length of 7 + 4 * ceil(n / 512) for the n bytes of its object),
// and the blocks must cover the file's length: a checksum that could be wrong is a failure,
// never a result. One computation per call object, on the caller's thread.
class WfsGetFileChecksumInnerCall : public WfsHttpBaseCall {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using LengthList = std::vector<int64_t>;
    static constexpr int64_t kDefaultBlockSize = 134217728;

    explicit WfsGetFileChecksumInnerCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(StringPtr path) { this->path = std::move(path); }
    void setBlockSize(int64_t size) { blockSize = size; }
    // The kind the caller asked for (0 COMPOSITE-CRC, 1 MD5-of-MD5-of-CRC) wins over the
    // store's combine mode, so a request never comes back OK without its kind.
    void setChecksumMode(int32_t mode) { requestedMode = mode; }
    // The outcome is the handle's status and, when it is OK, getFileChecksum().
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WdoFileChecksum>& getFileChecksum() const { return fileChecksum; }

    // The whole checksum object, its header checked and its length against the `dataLength`
    // bytes it must cover (or the whole `objectLength` of its data object, when that holds
    // more); empty with the failure on ctx.
    StringPtr readCrcFile(std::shared_ptr<WfsStoreHandleCtx>& ctx, const std::shared_ptr<WfsKvyFileStatus>& status,
                          int64_t dataLength, int64_t objectLength);
    void computeMd5Crc(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    void computeCompositeCrc(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    void normalBlockCompositeCrc(std::shared_ptr<WfsStoreHandleCtx>& ctx, const std::shared_ptr<WfsCloudBlock>& block,
                                 const std::shared_ptr<WfsLocatedBlock>& located, LengthList& lengths,
                                 std::string& crcs, const WfsBlockChecksum& checksum);
    void composedBlockCompositeCrc(std::shared_ptr<WfsStoreHandleCtx>& ctx, const std::shared_ptr<WfsCloudBlock>& block,
                                   const std::shared_ptr<WfsLocatedBlock>& located, LengthList& lengths,
                                   std::string& crcs, const WfsBlockChecksum& checksum);

private:
    std::shared_ptr<WfsFileStatus> fileStatus;
    std::shared_ptr<std::vector<std::shared_ptr<WfsLocatedBlock>>> locatedBlocks;
    std::shared_ptr<WfsCloudBackendService> backendService;
    StringPtr path;
    int64_t blockSize = kDefaultBlockSize;
    int32_t requestedMode = -1;
    std::shared_ptr<WdoFileChecksum> fileChecksum;

    std::shared_ptr<WfsCloudBlock> initBlock(std::shared_ptr<WfsStoreHandleCtx>& ctx,
                                             const std::shared_ptr<WfsLocatedBlock>& located);
    // When the block's `used` bytes of a slice end inside a chunk and the slice's meta object
    // covers the whole slice, the stored CRC of that chunk covers bytes past the block: it is
    // replaced in `content` (the meta object read whole) by the CRC of the block's bytes, read
    // from the slice. False, with the failure on ctx, when they cannot be read.
    bool sliceEndCrc(std::shared_ptr<WfsStoreHandleCtx>& ctx, const std::shared_ptr<WfsCloudBlock>& block,
                     const std::shared_ptr<WfsBlockSlice>& slice, int64_t used, std::string& content);
};
