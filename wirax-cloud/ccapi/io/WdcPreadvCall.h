#pragma once

#include "wirax-store/core/WdoStreamCalls.h"

class WdcIOContext;

extern template class WdoStreamPreadvCall<WdcIOContext>;

// The preadv call of an open object stream (WdoStreamPreadvCall).
class WdcPreadvCall : public WdoStreamPreadvCall<WdcIOContext> {
public:
    using WdoStreamPreadvCall::WdoStreamPreadvCall;
};
