#include "wirax-cloud/core/object/request/WdcUploadPartCopyInnerRequest.h"

#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcS3Utils.h"

WdcUploadPartCopyInnerRequest::StringPtr WdcUploadPartCopyInnerRequest::copySource() const {
    const bool s3 = getObjectType() == WDC_OBJECT_TYPE_S3;
    // As for CopyObject: '/' stays in the S3 copy source.
    auto key = s3 ? WdcS3Utils::urlEncode(srcObject ? srcObject : std::make_shared<std::string>(), "/")
                  : WdcKvyUtils::encodeCopySource(srcObject);
    std::string text = "/" + (srcBucket ? *srcBucket : std::string()) + "/" + *key;
    if (versionId && !versionId->empty()) {
        text += "?versionId=" + *(s3 ? WdcS3Utils::urlEncode(versionId, "") : WdcKvyUtils::urlEncode(versionId, ""));
    }
    return std::make_shared<std::string>(std::move(text));
}
