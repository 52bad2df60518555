#pragma once

#include "wirax-store/core/WdoStreamCalls.h"

class WfsIOContext;

extern template class WdoStreamPreadCall<WfsIOContext>;

// The pread call of an open file-system stream (WdoStreamPreadCall).
class WfsPreadCall : public WdoStreamPreadCall<WfsIOContext> {
public:
    using WdoStreamPreadCall::WdoStreamPreadCall;
};
