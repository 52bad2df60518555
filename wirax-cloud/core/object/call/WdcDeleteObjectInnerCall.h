#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcDeleteObjectInnerRequest;
class WdcDeleteObjectInnerResponse;
class WdcStoreHandleCtx;

// One DeleteObject exchange in the dialect of the options: the object, or one version of
// it. The store's status reaches the handle context unchanged; no metrics.
class WdcDeleteObjectInnerCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcDeleteObjectInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcDeleteObjectInnerCall() override;

    void setBucket(StringPtr bucket);
    void setObject(StringPtr object);
    void setVersionId(StringPtr versionId);
    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    std::shared_ptr<WdcDeleteObjectInnerResponse> getResponse() const { return response; }

private:
    std::shared_ptr<WdcDeleteObjectInnerRequest> request;
    std::shared_ptr<WdcDeleteObjectInnerResponse> response;
};
