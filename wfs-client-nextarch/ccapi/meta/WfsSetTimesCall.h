#pragma once

#include <memory>

#include "wirax-store/core/WdoSetTimesCall.h"

class WdoStoreHandleCtx;

// Changes the access and modification times of a path (setTimes); a link named by the path is changed itself.
class WfsSetTimesCall : public WdoSetTimesCall {
public:
    using WdoSetTimesCall::WdoSetTimesCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
