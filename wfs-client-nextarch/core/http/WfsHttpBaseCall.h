#pragma once

#include <memory>
#include <string>

class WdoHttpClientService;
class WdoStoreHandleCtx;
class WfsHttpOptions;
class WfsHttpRequest;
class WfsStoreHandleCtx;

// The base of every namespace RPC call. A derived call builds its request in its
// constructor and hands it to initRequestWithOptions; its execute() then runs
// resetRequestTimeout with the request's type, gets its client from clientService,
// checks the RPC path with checkRequestPath, builds the XML body and sends it.
// One call object belongs to one operation and one thread at a time.
class WfsHttpBaseCall {
public:
    // Null options are replaced by a default record.
    explicit WfsHttpBaseCall(std::shared_ptr<WfsHttpOptions> options);
    virtual ~WfsHttpBaseCall();

    // Sets the call's time-out to the one configured for this request type, when the
    // handle names a store context that has finished its start; the request given to
    // initRequestWithOptions carries it. Otherwise nothing changes.
    void resetRequestTimeout(const std::shared_ptr<WfsStoreHandleCtx>& handle,
                             const std::shared_ptr<std::string>& requestType);
    // Replaces path by its standard form. An empty path only logs a warning; an invalid
    // one leaves its error on the handle and the path unchanged.
    void checkRequestPath(const std::shared_ptr<WdoStoreHandleCtx>& handle, std::shared_ptr<std::string>& path);
    // Copies endpoint, addressing, signing inputs, the identity headers, the client name
    // (unless the request has one) and the caller context into the request.
    void initRequestWithOptions(const std::shared_ptr<WfsHttpRequest>& request);

    const std::shared_ptr<WfsHttpOptions>& getCallOptions() const { return callOptions; }
    const std::shared_ptr<WdoHttpClientService>& getClientService() const { return clientService; }

protected:
    std::shared_ptr<WfsHttpOptions> callOptions;
    std::shared_ptr<WdoHttpClientService> clientService;

private:
    std::weak_ptr<WfsHttpRequest> request_;
};
