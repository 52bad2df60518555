#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "coroutine/fluxcoro/Lazy.h"
#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcGetObjectInnerRequest;
class WdcGetObjectInnerResponse;
class WdcStoreHandleCtx;

// One GetObject exchange, whole object or byte range, into the caller's buffer or string.
// The exchange is a coroutine (lazyExecute); execute waits for it on the calling thread.
//
// A successful answer is checked before the caller may trust the bytes: the body length
// against Content-Length; a ranged read must come back as the asked range (Content-Range
// naming the asked start and, when asked, end; anything else fails with 2000, so a store
// that ignores the Range is never taken for the range); a whole-object Kvy read with CRC-64
// on is checked against "x-kvy-hash-crc64ecma" over the bytes where they landed, without a
// copy (1005 on a mismatch or a missing value). The transport never writes past the
// caller's buffer. HTTP 404 ends as 3001. An exception from the send becomes a failed
// status (2000). The store's QoS delay is recorded (a delay that is not a number counts 0).
class WdcGetObjectInnerCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcGetObjectInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcGetObjectInnerCall() override;

    void setBucket(StringPtr bucket);
    void setObject(StringPtr object);
    // Range of `length` bytes from `offset`; offset + length == 0 reads from offset to the end.
    void setOffset(int64_t offset, int64_t length);
    void setRange(StringPtr range);
    void setRangeBehavior(StringPtr behavior);
    void setRespBodyView(char* data, size_t length);
    void setRespBody(StringPtr body);

    fluxcoro::coro::Lazy<void> lazyExecute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    std::shared_ptr<WdcGetObjectInnerResponse> getResponse() const { return response; }

private:
    // The status that the checks after a successful exchange leave; false when one failed.
    bool checkRange();
    bool checkCrc64(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    void recordQosDelay(const Describe& describe);
    void recordSuccess(const CommonTimer& timer, int64_t received);

    std::shared_ptr<WdcGetObjectInnerRequest> request;
    std::shared_ptr<WdcGetObjectInnerResponse> response;
};
