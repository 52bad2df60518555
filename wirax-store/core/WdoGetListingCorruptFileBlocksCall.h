/*
 * Yields one page of entries with their block checks; a caller looks at isTruncated and nextMarker
 * to see whether more follow.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoGetListingCorruptFileBlocksResult;

class WdoGetListingCorruptFileBlocksCall
    : public WdoAsyncCall<WdoGetListingCorruptFileBlocksCall, WdoGetListingCorruptFileBlocksOptions,
                          std::shared_ptr<WdoGetListingCorruptFileBlocksResult>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
