#pragma once

#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"

// RestoreObject: only the status of the exchange matters.
class WdcRestoreObjectInnerResponse : public WdcObjectHttpResponse {
public:
    virtual void parseXml(HeaderMap& /*headers*/) {}
};
