#pragma once

#include <memory>

#include "wirax-store/core/WdoConcatCall.h"

class WdoStoreHandleCtx;

// Appends the contents of source files to a target file (concat); the result is the
// service's answer. The service keeps paths only, so every source must lie in the target's
// bucket: one in another bucket is refused (4120) before anything is sent, rather than
// concatenating the file of the same path in the target's bucket.
class WfsConcatCall : public WdoConcatCall {
public:
    using WdoConcatCall::WdoConcatCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
