#pragma once

#include <memory>

#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"

// DeleteObject: whether the delete left a delete marker, and the version id it names. The
// dialect classes read their own headers.
class WdcDeleteObjectInnerResponse : public WdcObjectHttpResponse {
public:
    virtual void parseXml(HeaderMap& /*headers*/) {}
    bool getDeleteMarker() const { return deleteMarker; }
    StringPtr getVersionId() const { return versionId; }

protected:
    bool deleteMarker = false;
    StringPtr versionId;
};
