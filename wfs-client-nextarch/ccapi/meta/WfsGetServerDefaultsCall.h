#pragma once

#include <memory>

#include "wirax-store/core/WdoGetServerDefaultsCall.h"

class WdoStoreHandleCtx;

// The namespace's server defaults (getServerDefaults), served from the store's cache while it is younger than the
// configured validity period.
class WfsGetServerDefaultsCall : public WdoGetServerDefaultsCall {
public:
    using WdoGetServerDefaultsCall::WdoGetServerDefaultsCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
