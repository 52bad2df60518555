#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcKvyPutArchiveDirectReadRequest;
class WdcKvyPutArchiveDirectReadResponse;
class WdcStoreHandleCtx;

// One PutArchiveDirectRead exchange (Kvy dialect whatever the options say); the store's status
// reaches the handle context unchanged.
class WdcKvyPutArchiveDirectReadCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcKvyPutArchiveDirectReadCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcKvyPutArchiveDirectReadCall() override;

    void setBucket(StringPtr bucket);
    void setArchiveDirectRead(bool enabled);
    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    std::shared_ptr<WdcKvyPutArchiveDirectReadResponse> getResponse() const { return response; }

private:
    std::shared_ptr<WdcKvyPutArchiveDirectReadRequest> request;
    std::shared_ptr<WdcKvyPutArchiveDirectReadResponse> response;
};
