#pragma once

#include "wirax-store/core/WdoStreamCalls.h"

class WdcIOContext;

extern template class WdoStreamReadCall<WdcIOContext>;

// The read call of an open object stream (WdoStreamReadCall).
class WdcReadCall : public WdoStreamReadCall<WdcIOContext> {
public:
    using WdoStreamReadCall::WdoStreamReadCall;
};
