#pragma once

#include "wirax-cloud/core/object/request/WdcAbortMultipartUploadInnerRequest.h"

// The Kvy dialect's abort; the same request as the other dialect's.
class WdcKvyAbortMultipartUploadRequest : public WdcAbortMultipartUploadInnerRequest {
public:
    explicit WdcKvyAbortMultipartUploadRequest(std::string label)
        : WdcAbortMultipartUploadInnerRequest(std::move(label)) {
        setObjectType(WDC_OBJECT_TYPE_KVY);
    }
};
