/*
 * Yields a pointer to the abstract WdoFileChecksum, so callers handle each checksum kind through
 * its virtual methods.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoFileChecksum;

class WdoGetFileChecksumCall
    : public WdoAsyncCall<WdoGetFileChecksumCall, WdoGetFileChecksumOptions, std::shared_ptr<WdoFileChecksum>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
