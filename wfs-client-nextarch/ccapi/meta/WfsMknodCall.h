#pragma once

#include <memory>

#include "wirax-store/core/WdoMknodCall.h"

class WdoStoreHandleCtx;
class WfsFileOutputStream;

// Creates an empty file (mknod): a new output stream opened on the path in create mode and
// closed at once; the open creates the file on the namespace service, the close completes
// it. Result true when both succeeded. The block size travels as 64 bits.
class WfsMknodCall : public WdoMknodCall {
public:
    using WdoMknodCall::WdoMknodCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;

protected:
    // The stream a mknod opens.
    virtual std::shared_ptr<WfsFileOutputStream> newOutputStream();
};
