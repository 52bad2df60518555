#pragma once

#include <string>

#include "wirax-cloud/core/object/request/WdcUploadPartCopyInnerRequest.h"

// UploadPartCopy in the Kvy dialect: the "x-kvy-copy-source*" headers.
class WdcKvyUploadPartCopyRequest : public WdcUploadPartCopyInnerRequest {
public:
    explicit WdcKvyUploadPartCopyRequest(std::string label) : WdcUploadPartCopyInnerRequest(std::move(label)) {
        setObjectType(WDC_OBJECT_TYPE_KVY);
    }
};
