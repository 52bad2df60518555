#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "coroutine/fluxcoro/Lazy.h"
#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcUploadPartInnerRequest;
class WdcUploadPartInnerResponse;
class WdcStoreHandleCtx;

// Uploads one part of a multipart upload, either dialect; bodies as for a whole-object
// PUT, optionally sent chunked. The exchange is awaited inside a coroutine (lazyExecute);
// execute waits for it. An exception out of the send becomes a failed status. After
// success: QoS delay, ETag, CRC-64 (Kvy), metrics. The call and ctx must outlive the task.
class WdcUploadPartInnerCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcUploadPartInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcUploadPartInnerCall() override;

    void setBucket(StringPtr bucket);
    void setObject(StringPtr key);
    void setBody(StringPtr body);
    void setBody(const char* data, size_t length);
    void setBodyView(std::string_view view);
    void setBodyWithLocalFile(StringPtr path, int64_t length, size_t offset);
    void setUploadId(StringPtr uploadId);
    void setPartNum(int32_t partNum);
    void setChunkedUpload(bool chunked);
    // Passed on only when non-empty.
    void setEncodingType(StringPtr encodingType);

    fluxcoro::coro::Lazy<void> lazyExecute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);

    const std::shared_ptr<WdcUploadPartInnerResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WdcUploadPartInnerRequest> request;
    std::shared_ptr<WdcUploadPartInnerResponse> response;
};
