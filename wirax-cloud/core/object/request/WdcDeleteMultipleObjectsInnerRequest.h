#pragma once

#include <memory>
#include <string>
#include <vector>

#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"

class WdoHandleCtx;
class WdoObjectSummary;

// A multi-object delete of one bucket: POST with the sub-resource "delete" and a Delete
// document (Quiet, then one Object per entry with its Key and, when versions are asked
// for, its VersionId) protected by Content-MD5. prepareRequest builds the body; a list
// with an absent entry is refused there with 4120 "delete multiple object is null" and
// nothing is attached. The dialects differ in Content-Type and the encoding type.
class WdcDeleteMultipleObjectsInnerRequest : public WdcObjectHttpRequest {
public:
    using SummaryList = std::vector<std::shared_ptr<WdoObjectSummary>>;

    explicit WdcDeleteMultipleObjectsInnerRequest(std::string name);
    ~WdcDeleteMultipleObjectsInnerRequest() override = default;

    virtual void setEncodingType(StringPtr value);
    virtual void prepareRequest(const std::shared_ptr<WdoHandleCtx>& ctx);

    void setObjects(std::shared_ptr<SummaryList> list) { objects = std::move(list); }
    void setDeleteObjects(std::shared_ptr<SummaryList> list) { objects = std::move(list); }
    const std::shared_ptr<SummaryList>& getDeleteObjects() const { return objects; }
    void setDeleteVersions(bool v) { deleteVersions = v; }
    bool isDeleteVersions() const { return deleteVersions; }
    void setQuiet(bool v) { quiet = v; }
    bool isQuiet() const { return quiet; }
    // True when the store was asked to percent-encode the keys of its answer.
    bool isUrlEncoded() const { return urlEncoded; }
    const std::string& getName() const { return name; }

protected:
    // Body and Content-MD5, with the dialect's digest.
    void buildBody(const std::shared_ptr<WdoHandleCtx>& ctx, bool s3);

    StringPtr contentMd5Key;
    StringPtr contentTypeKey;
    StringPtr deleteSubResource;
    StringPtr formContentType;
    std::shared_ptr<SummaryList> objects;
    bool deleteVersions = false;
    std::string name;
    bool quiet = true;
    bool urlEncoded = false;
};
