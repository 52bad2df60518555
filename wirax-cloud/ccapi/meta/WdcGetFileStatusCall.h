#pragma once

#include <memory>

#include "wirax-store/core/WdoGetFileStatusCall.h"

// The status of a path of the object store, as the open call needs it: the root is a
// directory without a request; an object whose key is the path is a file (size, entity
// tag, version, modify time, storage class, CRC-64, restore state, object type); a missing
// object is a directory when a marker object "<key>/" or any key under "<key>/" exists;
// otherwise the not-found answer of the object's own HEAD stays on the context (3001).
// Symbolic links are reported as files of their own; they are not followed.
class WdcGetFileStatusCall : public WdoGetFileStatusCall {
public:
    using WdoGetFileStatusCall::WdoGetFileStatusCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
