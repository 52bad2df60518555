/*
 * The asynchronous form of one directory listing, with its result handed over by shared pointer.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoListDirResult;

class WdoListDirCall : public WdoAsyncCall<WdoListDirCall, WdoListDirOptions, std::shared_ptr<WdoListDirResult>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
