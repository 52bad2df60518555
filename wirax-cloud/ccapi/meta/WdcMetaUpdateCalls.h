#pragma once

#include <memory>

#include "wirax-store/core/WdoSetMetaCall.h"
#include "wirax-store/core/WdoSetOwnerCall.h"
#include "wirax-store/core/WdoSetPermissionCall.h"

// The object store cannot change metadata in place, so these calls write the path's object
// again with new meta info: a directory's marker is written anew, a file is copied onto
// itself. The copy replaces only the meta info: it keeps every other user-metadata value and
// the storage class the object's HEAD reported (an archived object stays archived), and it
// is refused by the store when the object's ETag changed since that HEAD, so a write by
// another client in between is never undone. The result is true after success.

// setMeta: the record's meta info replaces the path's as a whole (none removes it).
class WdcSetMetaCall : public WdoSetMetaCall {
public:
    using WdoSetMetaCall::WdoSetMetaCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};

// setOwner: owner and group replaced when given and not empty; the rest of the path's meta
// info (else the record's, else an empty one) stays.
class WdcSetOwnerCall : public WdoSetOwnerCall {
public:
    using WdoSetOwnerCall::WdoSetOwnerCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};

// setPermission: the permission replaced; the rest of the meta info stays as for setOwner.
class WdcSetPermissionCall : public WdoSetPermissionCall {
public:
    using WdoSetPermissionCall::WdoSetPermissionCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
