#pragma once

#include <memory>

#include "wirax-store/core/WdoGetFileChecksumCall.h"

class WdoStoreHandleCtx;

// The checksum of one file (getFileChecksum), computed by the client from the blocks' chunk
// CRCs: type 1 MD5-of-MD5-of-CRC over logical blocks of "WDO_CHECKSUM_OPTS_BLOCK_SIZE"
// bytes, type 0 (and any unknown type, with a warning) COMPOSITE-CRC. The result is always
// of the requested kind.
class WfsGetFileChecksumCall : public WdoGetFileChecksumCall {
public:
    using WdoGetFileChecksumCall::WdoGetFileChecksumCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
