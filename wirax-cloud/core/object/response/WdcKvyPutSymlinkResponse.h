#pragma once

#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"

// The answer of a symlink PUT: ETag and "x-kvy-version-id" (empty texts when absent).
class WdcKvyPutSymlinkResponse : public WdcObjectHttpResponse {
public:
    void parseXml(HeaderMap& headers) {
        etag = WdcKvyUtils::getHeaderStr(headers, "ETag", std::make_shared<std::string>());
        versionId = WdcKvyUtils::getHeaderStr(headers, "x-kvy-version-id", std::make_shared<std::string>());
    }
    const StringPtr& getEtag() const { return etag; }
    const StringPtr& getVersionId() const { return versionId; }

private:
    StringPtr etag;
    StringPtr versionId;
};
