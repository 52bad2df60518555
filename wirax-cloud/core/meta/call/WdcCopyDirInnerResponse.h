#pragma once

#include <memory>

#include "wirax-store/core/WdoStrUtil.h"

// What a directory copy planned: one pair per source object it listed, source key to
// destination key. The copy fills the map in place; a rename deletes exactly these sources.
class WdcCopyDirInnerResponse {
public:
    virtual ~WdcCopyDirInnerResponse() = default;

    const std::shared_ptr<WdoStringPairMap>& getCopyResultList() const { return copyResultList; }

private:
    std::shared_ptr<WdoStringPairMap> copyResultList = std::make_shared<WdoStringPairMap>();
};
