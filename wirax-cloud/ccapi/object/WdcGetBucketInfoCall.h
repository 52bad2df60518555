#pragma once

#include <memory>

#include "wirax-store/core/WdoGetBucketInfoCall.h"

// The properties of the record's bucket (creation time, versioning, endpoints, location,
// storage class, encryption). Kvy dialect only: an S3 store answers 4001 and sends nothing.
// A failure, an unreadable answer among them, clears the result.
class WdcGetBucketInfoCall : public WdoGetBucketInfoCall {
public:
    using WdoGetBucketInfoCall::WdoGetBucketInfoCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
