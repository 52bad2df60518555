/*
 * Carries one upload entry as four independent shared strings, each null until its setter runs, so
 * a reader must check before dereferencing.
 */
#pragma once

#include <memory>
#include <string>

// One entry of a list-multipart-uploads answer; texts as the store reports them.
class WdoObjectListPartResult {
public:
    using StringPtr = std::shared_ptr<std::string>;

    virtual ~WdoObjectListPartResult() = default;

    // The getters hand out the held pointer, not a copy of the text: changing the string through
    // it changes this entry too.
    StringPtr getUploadId() const { return uploadId_; }
    void setUploadId(StringPtr uploadId) { uploadId_ = std::move(uploadId); }
    StringPtr getKey() const { return key_; }
    void setKey(StringPtr key) { key_ = std::move(key); }
    StringPtr getInitiated() const { return initiated_; }
    void setInitiated(StringPtr initiated) { initiated_ = std::move(initiated); }
    StringPtr getStorageClass() const { return storageClass_; }
    void setStorageClass(StringPtr storageClass) { storageClass_ = std::move(storageClass); }

private:
    StringPtr uploadId_;
    StringPtr key_;
    StringPtr initiated_;
    StringPtr storageClass_;
};
