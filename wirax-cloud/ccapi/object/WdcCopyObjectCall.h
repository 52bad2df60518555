#pragma once

#include <memory>

#include "wirax-store/core/WdoCopyObjectCall.h"

// One CopyObject in either dialect, with storage class, checksum and file meta of the new object; the option keys of
// forbid-overwrite and tagging directive win over the record's fields. A failure clears the result.
class WdcCopyObjectCall : public WdoCopyObjectCall {
public:
    using WdoCopyObjectCall::WdoCopyObjectCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
