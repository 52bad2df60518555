#pragma once

#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"

// DeleteObjectTagging (Kvy only): only the status of the exchange matters.
class WdcKvyDeleteObjectTaggingResponse : public WdcObjectHttpResponse {
public:
    void parseXml(HeaderMap& /*headers*/) {}
};
