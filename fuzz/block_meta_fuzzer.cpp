// Feeds arbitrary bytes to the checksum meta reader as a block's meta file, with a block
// length taken from the input, and checks its contract: the header and the file length
// are checked before any checksum is taken, the sums lie inside the file and cover every
// chunk, and verifying a block against them reads nothing outside the given buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/core/checksum/WfsBlockMetaFile.h"
#include "wfs-common-nextarch/core/checksum/WfsDataChecksum.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 65536) {
        return 0;
    }
    // First two bytes: the block length, up to 65535 bytes.
    const int64_t blockLength = (int64_t{data[0]} << 8) | data[1];
    // The meta file in a heap copy of its exact size, so a read past it is seen.
    std::vector<char> meta(data + 2, data + size);
    const char* sums = nullptr;
    int64_t sumsLength = -1;
    auto status =
        WfsBlockMetaFile::readSums(meta.data(), static_cast<int64_t>(meta.size()), blockLength, sums, sumsLength);
    if (!status->ok()) {
        if (sums != nullptr || sumsLength != 0) {
            abort();
        }
    } else {
        const int64_t chunks = (blockLength + 511) / 512;
        if (sums != meta.data() + 7 || sumsLength != 4 * chunks ||
            7 + sumsLength != static_cast<int64_t>(meta.size())) {
            abort();
        }
        std::vector<char> block(static_cast<size_t>(blockLength), '\x5a');
        auto sum = WfsDataChecksum::newDataChecksum(WfsChecksumType_CRC32C, 512);
        auto verified = sum->verifyChunkedSums(block.data(), blockLength, sums, sumsLength, "fuzz", 0);
        if (!verified->ok() && verified->getCode() != WfsCode::ChecksumMismatch) {
            abort();
        }
    }
    // The header body read from any offset of the file.
    for (int64_t offset = -1; offset <= static_cast<int64_t>(meta.size()); offset += 3) {
        auto checksum = WfsDataChecksum::newDataChecksum(meta.data(), meta.size(), offset);
        if (checksum && (offset < 0 || offset + 5 > static_cast<int64_t>(meta.size()))) {
            abort();
        }
    }
    return 0;
}
