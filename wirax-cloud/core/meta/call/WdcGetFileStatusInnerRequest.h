#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The question of a path status call: which path of which bucket, and how to probe it.
class WdcGetFileStatusInnerRequest {
public:
    using StringPtr = std::shared_ptr<std::string>;

    virtual ~WdcGetFileStatusInnerRequest() = default;

    const StringPtr& getPath() const { return path; }
    void setPath(StringPtr v) { path = std::move(v); }
    const StringPtr& getBucket() const { return bucket; }
    void setBucket(StringPtr v) { bucket = std::move(v); }
    bool isVersions() const { return versions; }
    void setVersions(bool v) { versions = v; }
    bool isLsExtended() const { return lsExtended; }
    void setLsExtended(bool v) { lsExtended = v; }
    bool isSkipListCheck() const { return skipListCheck; }
    void setSkipListCheck(bool v) { skipListCheck = v; }
    int32_t getListType() const { return listType; }
    void setListType(int32_t v) { listType = v; }

private:
    // "/a/b", "/a/b/", "/" or empty.
    StringPtr path = std::make_shared<std::string>();
    StringPtr bucket = std::make_shared<std::string>();
    // The list probe uses ListObjectVersions.
    bool versions = false;
    // Kvy dialect: probe with HeadObject (full status) instead of GetObjectMeta.
    bool lsExtended = false;
    // Never list: a path that is neither an object nor a marker is not found.
    bool skipListCheck = false;
    // 2 ListObjectsV2, anything else ListObjects (version 1).
    int32_t listType = 1;
};
