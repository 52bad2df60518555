#pragma once

#include "wirax-base/core/WcomChecksum.h"

// The engine of checksum type NULL: every value is 0 and feeding changes nothing.
class WfsChecksumNull : public WcomChecksum {
public:
    uint32_t getValue() override { return 0; }
    void reset() override {}
    void update(const void*, int) override {}
    virtual void update(int) {}
};
