#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsAddBlockRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsAddBlockResponse.h"

class WfsStoreHandleCtx;

// Asks for the next block of a file being written and reports the block before it (addBlock).
class WfsAddBlockCall : public WfsHttpBaseCall {
public:
    explicit WfsAddBlockCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void setClientName(const std::shared_ptr<std::string>& name) { request->setClientName(name); }
    void setPrevious(const std::shared_ptr<WfsExtendedBlock>& block) { request->setPrevious(block); }
    void setBlock(const std::shared_ptr<std::string>& text) { request->setBlock(text); }
    void setFileId(uint64_t id) { request->setFileId(static_cast<int64_t>(id)); }
    void setBackendType(int type) { request->setBackendType(type); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsAddBlockRequest>& getRequest() const { return request; }
    const std::shared_ptr<WfsAddBlockResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WfsAddBlockRequest> request;
    std::shared_ptr<WfsAddBlockResponse> response;
};
