#pragma once

#include <memory>

#include "wirax-store/core/WdoPutTaggingCall.h"
#include "wirax-store/core/WdoRestoreCall.h"
#include "wirax-store/core/WdoUnarchiveCall.h"

// The object store's calls on the objects of a path: one object for a file, every object
// below it for a directory. Each asks for the path's status first; a symbolic link is refused
// with 4001. What the store's dialect cannot do is refused with 4001 before any request.

// restore: archived objects become readable for `days` days (at least 1), with an optional
// tier ("Expedited", "Standard" or "Bulk"). The result lists the keys asked for and the keys
// skipped or refused, each with its code and reason.
class WdcRestoreCall : public WdoRestoreCall {
public:
    using WdoRestoreCall::WdoRestoreCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};

// unarchive: objects move to the warmer class of the record's code (Kvy codes 1 to 5); the
// result lists the keys moved and those refused. The S3 dialect names no class this rule
// knows and is refused, as is an unknown code.
class WdcUnarchiveCall : public WdoUnarchiveCall {
public:
    using WdoUnarchiveCall::WdoUnarchiveCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};

// putTagging: the record's tags are put on the object(s); Kvy dialect only. True after
// success.
class WdcPutTaggingCall : public WdoPutTaggingCall {
public:
    using WdoPutTaggingCall::WdoPutTaggingCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
