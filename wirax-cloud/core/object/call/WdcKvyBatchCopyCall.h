#pragma once

#include <memory>

#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"
#include "wirax-store/core/WdoStrUtil.h"

class WdcKvyBatchCopyRequest;
class WdcKvyBatchCopyResponse;
class WdcStoreHandleCtx;

// Copies source keys to target keys inside one bucket in one Kvy exchange. The pairs the
// store could not copy are logged in one WARNING line and fail the handle context (3005,
// naming them), so that a caller never takes a partial copy for a whole one; the failure
// list stays readable from the response. An answer that is not XML fails as well. One
// thread; one execution.
class WdcKvyBatchCopyCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcKvyBatchCopyCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcKvyBatchCopyCall() override;

    void setBucket(StringPtr bucket);
    void setBatchCopyObjects(std::shared_ptr<WdoStringPairMap> pairs);

    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);

    const std::shared_ptr<WdcKvyBatchCopyResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WdcKvyBatchCopyRequest> request;
    std::shared_ptr<WdcKvyBatchCopyResponse> response;
};
