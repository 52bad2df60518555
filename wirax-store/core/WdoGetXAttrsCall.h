/*
 * Yields a shared list of shared WdoXAttr entries, so copying the result pointer copies neither
 * the list nor the attributes.
 */
#pragma once

#include <memory>
#include <vector>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoXAttr;

class WdoGetXAttrsCall : public WdoAsyncCall<WdoGetXAttrsCall, WdoGetXAttrsOptions,
                                             std::shared_ptr<std::vector<std::shared_ptr<WdoXAttr>>>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
