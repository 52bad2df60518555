#pragma once

#include "wirax-store/core/WdoStreamCalls.h"

class WfsIOContext;

extern template class WdoStreamPreadvCall<WfsIOContext>;

// The preadv call of an open file-system stream (WdoStreamPreadvCall).
class WfsPreadvCall : public WdoStreamPreadvCall<WfsIOContext> {
public:
    using WdoStreamPreadvCall::WdoStreamPreadvCall;
};
