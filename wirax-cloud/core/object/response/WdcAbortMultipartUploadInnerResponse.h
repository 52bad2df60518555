#pragma once

#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"

// The answer of an abort: nothing is read but the status.
class WdcAbortMultipartUploadInnerResponse : public WdcObjectHttpResponse {
public:
    virtual void parseXml(HeaderMap&) {}
};
