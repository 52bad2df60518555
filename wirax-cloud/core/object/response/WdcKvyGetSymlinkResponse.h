#pragma once

#include <cstdint>

#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"

// The answer of a symlink GET: ETag, version id, the target (percent-decoded; a target
// with a broken escape stays absent) and the modification time in milliseconds.
class WdcKvyGetSymlinkResponse : public WdcObjectHttpResponse {
public:
    void parseXml(HeaderMap& headers) {
        etag = WdcKvyUtils::getHeaderStr(headers, "ETag", std::make_shared<std::string>());
        versionId = WdcKvyUtils::getHeaderStr(headers, "x-kvy-version-id", std::make_shared<std::string>());
        auto raw = WdcKvyUtils::getHeaderStr(headers, "x-kvy-symlink-target", std::make_shared<std::string>());
        WdcUtils::urlDecode(raw, target);
        modifyTime = WdcKvyUtils::getHeaderTimeStamp(headers, "Last-Modified");
    }
    const StringPtr& getEtag() const { return etag; }
    const StringPtr& getVersionId() const { return versionId; }
    const StringPtr& getTarget() const { return target; }
    int64_t getModifyTime() const { return modifyTime; }

private:
    StringPtr etag;
    StringPtr versionId;
    StringPtr target;
    int64_t modifyTime = 0;
};
