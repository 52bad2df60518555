#pragma once

#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"

// PutObjectTagging (Kvy only): only the status of the exchange matters.
class WdcKvyPutObjectTaggingResponse : public WdcObjectHttpResponse {
public:
    void parseXml(HeaderMap& /*headers*/) {}
};
