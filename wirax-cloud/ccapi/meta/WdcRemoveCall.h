#pragma once

#include <memory>

#include "wirax-store/core/WdoRemoveCall.h"

// remove of the object store: the path deletion front on the path's key, with the record's
// recursive flag and its ignore-hidden, with-versions and quiet flags (each replaced by its
// key in the option map) and the list type. The result is true after success.
class WdcRemoveCall : public WdoRemoveCall {
public:
    using WdoRemoveCall::WdoRemoveCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
