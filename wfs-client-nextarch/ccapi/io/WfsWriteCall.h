#pragma once

#include "wirax-store/core/WdoStreamCalls.h"

class WfsIOContext;

extern template class WdoStreamWriteCall<WfsIOContext>;

// The write call of an open file-system stream (WdoStreamWriteCall).
class WfsWriteCall : public WdoStreamWriteCall<WfsIOContext> {
public:
    using WdoStreamWriteCall::WdoStreamWriteCall;
};
