/*
 * Pairs the createFile request with its response for one new file. The setters fill the request
 * directly and come before execute(); afterwards the answer is read from getResponse(). Flag and
 * permission are numbers to the caller but are held in the request as text.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsCreateFileRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsCreateFileResponse.h"
#include "wirax-store/core/WdoStrUtil.h"

class WfsStoreHandleCtx;

// Creates a file for writing and answers its status (createFile); the output stream's first step.
class WfsCreateFileCall : public WfsHttpBaseCall {
public:
    explicit WfsCreateFileCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void setClientName(const std::shared_ptr<std::string>& name) { request->setClientName(name); }
    void setBlockSize(int64_t v) { request->setBlockSize(v); }
    void setReplication(int32_t v) { request->setReplication(v); }
    void setCreateParent(bool v) { request->setCreateParent(v); }
    // The flag is stored as decimal text, so 3 becomes "3", and the value is not checked here.
    void setFlag(int flag) { request->setFlag(WdoStrUtil::toPtr(static_cast<int32_t>(flag))); }
    // The mode as the decimal text of its signed value (0644 travels as 420).
    void setPermission(int16_t mode) { request->setPermission(WdoStrUtil::toPtr(static_cast<int32_t>(mode))); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    // The pointer is const but the request behind it is not, so a change made through it before
    // execute() is sent too.
    const std::shared_ptr<WfsCreateFileRequest>& getRequest() const { return request; }
    const std::shared_ptr<WfsCreateFileResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WfsCreateFileRequest> request;
    std::shared_ptr<WfsCreateFileResponse> response;
};
