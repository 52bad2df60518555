#pragma once

#include <memory>

#include "wirax-store/core/WdoGetFileLengthCall.h"

// The length of a file opened for reading; -1 for a stream without a reader.
class WfsGetFileLengthCall : public WdoGetFileLengthCall {
public:
    using WdoGetFileLengthCall::WdoGetFileLengthCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
