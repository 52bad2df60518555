#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

class WfsStoreHandleCtx;

// The request and response of one RPC held by its call, for the calls that need nothing
// more of their own than parameters and log words: the constructor applies the options to
// the request, and runPath runs the call frame on the request's path (checked and sent in
// its standard form) or, for an RPC without a path, on none.
template <class Request, class Response>
class WfsInnerCallOf : public WfsHttpBaseCall {
public:
    explicit WfsInnerCallOf(std::shared_ptr<WfsHttpOptions> options)
        : WfsHttpBaseCall(std::move(options)),
          request(std::make_shared<Request>()),
          response(std::make_shared<Response>()) {
        initRequestWithOptions(request);
    }

    const std::shared_ptr<Request>& getRequest() const { return request; }
    const std::shared_ptr<Response>& getResponse() const { return response; }

protected:
    void runPath(std::shared_ptr<WfsStoreHandleCtx>& ctx, const WfsInnerCallFrame::Lines& lines) {
        auto path = request->getPath();
        WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
            request->setPath(path);
            request->prepareRequest();
        });
    }
    void runWithoutPath(std::shared_ptr<WfsStoreHandleCtx>& ctx, const WfsInnerCallFrame::Lines& lines) {
        WfsInnerCallFrame::run(*this, ctx, request, response, lines, nullptr, [&]() { request->prepareRequest(); });
    }
    // The three lines of an RPC whose words are the same before, after "Successfully " and
    // after "Failed to ".
    static WfsInnerCallFrame::Lines linesOf(const std::string& words, const std::string& suffix = "") {
        WfsInnerCallFrame::Lines lines;
        lines.before = words;
        lines.success = "Successfully " + words;
        lines.failure = "Failed to " + words;
        lines.suffix = suffix;
        return lines;
    }

    std::shared_ptr<Request> request;
    std::shared_ptr<Response> response;
};
