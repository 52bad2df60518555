#pragma once

#include "wirax-store/core/WdoStreamCalls.h"

class WdcIOContext;

extern template class WdoStreamWriteCall<WdcIOContext>;

// The write call of an open object stream (WdoStreamWriteCall).
class WdcWriteCall : public WdoStreamWriteCall<WdcIOContext> {
public:
    using WdoStreamWriteCall::WdoStreamWriteCall;
};
