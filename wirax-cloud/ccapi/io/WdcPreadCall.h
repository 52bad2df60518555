#pragma once

#include "wirax-store/core/WdoStreamCalls.h"

class WdcIOContext;

extern template class WdoStreamPreadCall<WdcIOContext>;

// The pread call of an open object stream (WdoStreamPreadCall).
class WdcPreadCall : public WdoStreamPreadCall<WdcIOContext> {
public:
    using WdoStreamPreadCall::WdoStreamPreadCall;
};
