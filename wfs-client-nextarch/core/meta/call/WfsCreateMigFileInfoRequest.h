#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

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

    WFS_REQUEST_PATH("path");
    WFS_REQUEST_PARAMETER(std::shared_ptr<WdoFileStatus>, getFileStatus, setFileStatus, "status");
    WFS_REQUEST_PARAMETER(std::shared_ptr<AclList>, getAclSpec, setAclSpec, "aclSpec");
    WFS_REQUEST_PARAMETER(std::shared_ptr<XAttrList>, getXAttrs, setXAttrs, "xAttrs");
};
