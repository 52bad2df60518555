#pragma once

#include "wirax-cloud/core/object/response/WdcHeadObjectInnerResponse.h"

// HeadObject in the S3 dialect: size, ETag, time, restore state ("x-amz-restore"), storage
// class (absent is "STANDARD"), the CRC-32 meta value and the file meta info
// ("x-amz-meta-wirax"); nothing else. The S3 archive
// classes are named differently: "GLACIER" is archive, and "DEEP_ARCHIVE" counts as deep
// cold archive, so an object there is never taken for a readable one.
class WdcS3HeadObjectResponse : public WdcHeadObjectInnerResponse {
public:
    bool isRestoreCompleted() override { return (restoreState & RESTORED) != 0; }
    bool isRestoring() override { return (restoreState & RESTORING) != 0; }
    bool isArchive() override { return classIs("GLACIER"); }
    bool isDeepColdArchive() override { return classIs("DeepColdArchive") || classIs("DEEP_ARCHIVE"); }
    void parseXml(HeaderMap& headers) override;
};
