#pragma once

#include <memory>

#include "wirax-store/core/WdoStrUtil.h"

// The tag set of one object.
class WdoGetObjectTaggingResult {
public:
    virtual ~WdoGetObjectTaggingResult() = default;

    std::shared_ptr<WdoStringPairMap> tagPair;
};
