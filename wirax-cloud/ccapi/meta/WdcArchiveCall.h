#pragma once

#include <memory>

#include "wirax-store/core/WdoArchiveCall.h"

// archive of the object store: moves a file, or every object below a directory, to the
// colder storage class the record's code names in the store's dialect. A link is refused,
// and so is the bucket's root (it names no directory of its own). The result lists the keys
// moved and the objects skipped with their code and message; it is set once the path's
// kind is known, whatever the move's outcome, whose status the handle keeps.
class WdcArchiveCall : public WdoArchiveCall {
public:
    using WdoArchiveCall::WdoArchiveCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
