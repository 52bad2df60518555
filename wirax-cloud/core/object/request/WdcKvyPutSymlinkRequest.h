#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"

class WdoFileMetaInfo;

// Writes a symbolic-link object (Kvy only): PUT with the sub-resource "symlink"; the
// percent-encoded target in "x-kvy-symlink-target" and the overwrite protection are added
// by prepareRequest, a non-empty storage class and the file meta info by their setters.
class WdcKvyPutSymlinkRequest : public WdcObjectHttpRequest {
public:
    explicit WdcKvyPutSymlinkRequest(std::string name);
    ~WdcKvyPutSymlinkRequest() override = default;

    void setTarget(StringPtr value) { target = std::move(value); }
    void setStorageClass(StringPtr value);
    // An absent meta info changes nothing; one that cannot be encoded is logged and left out.
    void setMetaInfo(std::shared_ptr<WdoFileMetaInfo> meta);
    void setForbidOverwrite(bool value) { forbidOverwrite = value; }
    bool isForbidOverwrite() const { return forbidOverwrite; }
    const StringPtr& getTarget() const { return target; }
    const StringPtr& getStorageClass() const { return storageClass; }
    const std::shared_ptr<WdoFileMetaInfo>& getMetaInfo() const { return metaInfo; }
    const std::string& getName() const { return name; }

    void prepareRequest();

private:
    std::string name;
    bool forbidOverwrite = false;
    std::shared_ptr<WdoFileMetaInfo> metaInfo;
    StringPtr storageClass;
    StringPtr target;
};
