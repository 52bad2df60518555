#pragma once

#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"

// The answer of a prefix link: nothing is read but the status.
class WdcKvyPrefixLinkResponse : public WdcObjectHttpResponse {
public:
    void parseXml(HeaderMap&) {}
};
