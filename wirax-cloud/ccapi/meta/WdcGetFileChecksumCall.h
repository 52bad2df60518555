#pragma once

#include <memory>

#include "wirax-store/core/WdoGetFileChecksumCall.h"

// getFileChecksum of the object store: the checksum the store keeps for an object, never
// one computed from its data. Type 1 is the stored CRC-32, 2 the CRC-64 (Kvy dialect only:
// an ETag is no CRC-64), 3 the MD5; any other type, and CRC-64 in the S3 dialect, is
// refused with 4001 before any request. One path status (extended by default) decides; a
// symbolic link is followed once. A directory, or a link to one, is refused with 4001 "The
// path is a folder."; an object that holds no checksum of the type asked for is refused
// with 4001 as well, never reported as an empty checksum. The result carries the object's
// size, the type as its mode and the stored text.
class WdcGetFileChecksumCall : public WdoGetFileChecksumCall {
public:
    using WdoGetFileChecksumCall::WdoGetFileChecksumCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;

    static constexpr int kCrc32 = 1;
    static constexpr int kCrc64 = 2;
    static constexpr int kMd5 = 3;
};
