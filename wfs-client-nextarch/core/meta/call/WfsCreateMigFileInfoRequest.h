#pragma once

#include <memory>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

struct WdoFileStatus;
class WdoAclEntry;
class WdoXAttr;

// The request of createMigFileInfo: the path (percent-encoded), the whole migration-info
// record as "status", and optional ACL entries and extended attributes. The caller's
// pointers are kept, never copied.
class WfsCreateMigFileInfoRequest : public WfsHttpRequest {
public:
    using AclList = std::vector<std::shared_ptr<WdoAclEntry>>;
    using XAttrList = std::vector<std::shared_ptr<WdoXAttr>>;

    WfsCreateMigFileInfoRequest();

    void prepareRequest();
    const std::shared_ptr<WdoFileStatus>& getFileStatus() const { return fileStatus; }
    void setFileStatus(std::shared_ptr<WdoFileStatus> v) { fileStatus = std::move(v); }
    const std::shared_ptr<AclList>& getAclSpec() const { return aclSpec; }
    void setAclSpec(std::shared_ptr<AclList> v) { aclSpec = std::move(v); }
    const std::shared_ptr<XAttrList>& getXAttrs() const { return xAttrs; }
    void setXAttrs(std::shared_ptr<XAttrList> v) { xAttrs = std::move(v); }

private:
    StringPtr pathName;
    StringPtr statusName;
    StringPtr aclSpecName;
    StringPtr xAttrsName;
    std::shared_ptr<WdoFileStatus> fileStatus;
    std::shared_ptr<AclList> aclSpec;
    std::shared_ptr<XAttrList> xAttrs;
};
