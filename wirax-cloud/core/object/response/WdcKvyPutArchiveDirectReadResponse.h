#pragma once

#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"

// PutArchiveDirectRead (Kvy only): only the status of the exchange matters.
class WdcKvyPutArchiveDirectReadResponse : public WdcObjectHttpResponse {
public:
    void parseXml(HeaderMap& /*headers*/) {}
};
