#pragma once

#include <memory>

#include "wirax-store/core/WdoDeleteMultipleObjectsCall.h"

// Deletes a list of objects of one bucket: in one request, or with
// "WDO_DELETE_OBJECTS_OPTS_PARALLEL" through the batch deleter (requests of at most 1000
// keys in parallel, failed keys retried one by one). Any key left in place fails the call;
// after a success the result lists the deleted keys (none in quiet mode or on the parallel
// route).
class WdcDeleteMultipleObjectsCall : public WdoDeleteMultipleObjectsCall {
public:
    using WdoDeleteMultipleObjectsCall::WdoDeleteMultipleObjectsCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
