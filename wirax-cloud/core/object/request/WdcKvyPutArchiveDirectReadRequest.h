#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"

// PutArchiveDirectRead (Kvy only): a PUT of the bucket's switch as an ArchiveDirectReadConfiguration body.
class WdcKvyPutArchiveDirectReadRequest : public WdcObjectHttpRequest {
public:
    explicit WdcKvyPutArchiveDirectReadRequest(std::string label) : label(std::move(label)) {
        setMethod(PUT);
        setObjectType(WDC_OBJECT_TYPE_KVY);
        addQueryParam(std::make_shared<std::string>("bucketArchiveDirectRead"), std::make_shared<std::string>());
    }
    void setArchiveDirectRead(bool v) { enabled = v; }
    bool getArchiveDirectRead() const { return enabled; }
    void prepareRequest() { setBody(WdcKvyUtils::buildPutArchiveDirectReadXml(enabled)); }

private:
    bool enabled = false;
    std::string label;
};
