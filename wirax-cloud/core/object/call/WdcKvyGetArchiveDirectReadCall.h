#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcKvyGetArchiveDirectReadRequest;
class WdcKvyGetArchiveDirectReadResponse;
class WdcStoreHandleCtx;

// One GetArchiveDirectRead exchange (Kvy dialect whatever the options say); the store's status
// reaches the handle context unchanged.
class WdcKvyGetArchiveDirectReadCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcKvyGetArchiveDirectReadCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcKvyGetArchiveDirectReadCall() override;

    void setBucket(StringPtr bucket);
    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    std::shared_ptr<WdcKvyGetArchiveDirectReadResponse> getResponse() const { return response; }

private:
    std::shared_ptr<WdcKvyGetArchiveDirectReadRequest> request;
    std::shared_ptr<WdcKvyGetArchiveDirectReadResponse> response;
};
