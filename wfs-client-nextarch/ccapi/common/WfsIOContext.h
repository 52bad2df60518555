#pragma once

#include "wirax-store/core/WdoIOContext.h"

// The IO context of an open file-system stream.
class WfsIOContext : public WdoIOContext {
public:
    ~WfsIOContext() override = default;
};
