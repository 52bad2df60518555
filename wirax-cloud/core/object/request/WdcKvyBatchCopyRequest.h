#pragma once

#include <memory>

#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-store/core/WdoStrUtil.h"

// A Kvy batch copy inside one bucket: POST with the sub-resource "copy", a form
// Content-Type and a Copy document (one Object with SourceKey and TargetKey per pair)
// protected by Content-MD5. An absent map sends an empty Copy document.
class WdcKvyBatchCopyRequest : public WdcObjectHttpRequest {
public:
    WdcKvyBatchCopyRequest();
    ~WdcKvyBatchCopyRequest() override = default;

    virtual void prepareRequest();

    void setBatchCopyObjects(std::shared_ptr<WdoStringPairMap> pairs) { objectPair = std::move(pairs); }
    const std::shared_ptr<WdoStringPairMap>& getObjectPair() const { return objectPair; }

private:
    std::shared_ptr<WdoStringPairMap> objectPair;
    StringPtr copySubResource;
    StringPtr formContentType;
};
