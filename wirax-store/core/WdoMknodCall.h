/*
 * Ties the mknod options record and a bool result to the shared async call template.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoMknodCall : public WdoAsyncCall<WdoMknodCall, WdoMknodOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
