#pragma once

#include <memory>

#include "wirax-store/core/WdoGetAclStatusCall.h"
#include "wirax-store/core/WdoGetXAttrsCall.h"
#include "wirax-store/core/WdoListXAttrsCall.h"

// The POSIX extras the object store keeps in an object's meta info (the metadata document
// written with files and directory markers), read through one extended path status; none
// sends a request of its own. The status flags come from the status keys of the option map
// (extended on by default). A path whose status carries no meta info (any S3 object, the
// root, an implicit directory, an object written without the document) fails with 4120
// "metaInfo or xAttr is null"; meta info without an attribute list has no attributes.

// getXAttrs: all attributes, or those whose namespace and name match a requested entry
// (entries without a name are ignored; a requested attribute the path lacks is left out).
class WdcGetXAttrsCall : public WdoGetXAttrsCall {
public:
    using WdoGetXAttrsCall::WdoGetXAttrsCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};

// listXAttrs: every attribute with its namespace, name and value.
class WdcListXAttrsCall : public WdoListXAttrsCall {
public:
    using WdoListXAttrsCall::WdoListXAttrsCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};

// getAclStatus: owner, group, permission with its sticky bit and the entries of the stored
// ACL text. An ACL text that does not parse fails with 4120 rather than reading as no ACL.
class WdcGetAclStatusCall : public WdoGetAclStatusCall {
public:
    using WdoGetAclStatusCall::WdoGetAclStatusCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
