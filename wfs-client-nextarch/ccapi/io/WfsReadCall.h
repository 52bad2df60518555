#pragma once

#include "wirax-store/core/WdoStreamCalls.h"

class WfsIOContext;

extern template class WdoStreamReadCall<WfsIOContext>;

// The read call of an open file-system stream (WdoStreamReadCall).
class WfsReadCall : public WdoStreamReadCall<WfsIOContext> {
public:
    using WdoStreamReadCall::WdoStreamReadCall;
};
