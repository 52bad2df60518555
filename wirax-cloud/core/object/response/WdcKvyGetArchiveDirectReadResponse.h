#pragma once

#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"

// GetArchiveDirectRead (Kvy only): the bucket's switch ("true", "1", "TRUE" or "True" are
// on). A body that does not parse fails the status with 3005 "cannot parse list result",
// which the handle context sees, so an unreadable answer is never taken for "off".
class WdcKvyGetArchiveDirectReadResponse : public WdcObjectHttpResponse {
public:
    void parseXml(std::string& body);
    bool getArchiveDirectRead() const { return enabled; }
    void setArchiveDirectRead(bool v) { enabled = v; }

private:
    bool enabled = false;
};
