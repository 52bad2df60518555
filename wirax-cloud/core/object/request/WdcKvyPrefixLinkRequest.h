#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"

// Links a destination key to a source key of the same bucket (Kvy only): PUT on the
// destination with the sub-resource "symlink" and the percent-encoded source key in
// "x-kvy-symlink-target". Source and destination bucket are the request's one bucket.
class WdcKvyPrefixLinkRequest : public WdcObjectHttpRequest {
public:
    explicit WdcKvyPrefixLinkRequest(std::string label)
        : symlinkKey(std::make_shared<std::string>("symlink")),
          targetHeader(std::make_shared<std::string>("x-kvy-symlink-target")),
          srcObject(std::make_shared<std::string>()),
          name(std::move(label)) {
        setMethod(PUT);
        addQueryParam(symlinkKey, std::make_shared<std::string>());
        setObjectType(WDC_OBJECT_TYPE_KVY);
    }
    void setSrcBucket(StringPtr bucket) { setBucket(std::move(bucket)); }
    void setDstBucket(StringPtr bucket) { setBucket(std::move(bucket)); }
    void setSrcObject(StringPtr key) { srcObject = std::move(key); }
    void setDstObject(StringPtr key) { setObject(std::move(key)); }
    StringPtr getSrcBucket() const { return getBucket(); }
    StringPtr getDstBucket() const { return getBucket(); }
    const StringPtr& getSrcObject() const { return srcObject; }
    StringPtr getDstObject() const { return getObject(); }
    const std::string& getName() const { return name; }

    void prepareRequest() {
        setHeader(targetHeader, std::make_shared<std::string>(*WdcKvyUtils::encodeCopySource(srcObject)));
    }

private:
    StringPtr symlinkKey;
    StringPtr targetHeader;
    StringPtr srcObject;
    std::string name;
};
