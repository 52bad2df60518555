#pragma once

#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-cloud/core/object/request/WdcDeleteMultipleObjectsInnerRequest.h"

// The Kvy multi-delete: a form Content-Type, and the encoding type as the request header
// "encoding-type".
class WdcKvyDeleteMultipleObjectsRequest : public WdcDeleteMultipleObjectsInnerRequest {
public:
    explicit WdcKvyDeleteMultipleObjectsRequest(std::string label)
        : WdcDeleteMultipleObjectsInnerRequest(std::move(label)) {
        setObjectType(WDC_OBJECT_TYPE_KVY);
        setHeader(contentTypeKey, formContentType);
    }
    void setEncodingType(StringPtr value) override {
        urlEncoded = value && *value == "url";
        setHeader(KVY_ENCODING_TYPE, std::move(value));
    }
    void prepareRequest(const std::shared_ptr<WdoHandleCtx>& ctx) override { buildBody(ctx, false); }
};
