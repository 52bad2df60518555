#pragma once

#include "wirax-cloud/core/object/request/WdcDeleteMultipleObjectsInnerRequest.h"

// The S3 multi-delete (DeleteObjects): no Content-Type of its own, no encoding type.
class WdcS3DeleteObjectsRequest : public WdcDeleteMultipleObjectsInnerRequest {
public:
    explicit WdcS3DeleteObjectsRequest(std::string label) : WdcDeleteMultipleObjectsInnerRequest(std::move(label)) {
        setObjectType(WDC_OBJECT_TYPE_S3);
    }
    void prepareRequest(const std::shared_ptr<WdoHandleCtx>& ctx) override { buildBody(ctx, true); }
};
