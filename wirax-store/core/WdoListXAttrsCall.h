/*
 * Asynchronous call for listing extended attributes; its result is a shared vector of shared
 * attributes, with no wrapper class around it.
 */
#pragma once

#include <memory>
#include <vector>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoXAttr;

class WdoListXAttrsCall : public WdoAsyncCall<WdoListXAttrsCall, WdoListXAttrsOptions,
                                              std::shared_ptr<std::vector<std::shared_ptr<WdoXAttr>>>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
