#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpOptions.h"

class WdcObjectHttpRequest;
class WdoHttpClientService;

// The base of every object inner call: the per-request options and the store core's HTTP
// client service, through which the call gets the shared object client for its options.
// initRequestWithOptions copies endpoint, flags, user headers, signer version, region and
// the S3 signed endpoint into a new request. One thread at a time.
class WdcObjectHttpBaseCall {
public:
    using StringPtr = std::shared_ptr<std::string>;

    // Absent options become default options.
    explicit WdcObjectHttpBaseCall(std::shared_ptr<WdcObjectHttpOptions> options);
    virtual ~WdcObjectHttpBaseCall() = default;

    void initRequestWithOptions(const std::shared_ptr<WdcObjectHttpRequest>& request);
    // An absent or empty endpoint becomes the options' endpoint.
    void checkRequestEndpoint(StringPtr& endpoint);

    const std::shared_ptr<WdcObjectHttpOptions>& getOptions() const { return options; }
    const std::shared_ptr<WdoHttpClientService>& getHttpClientService() const { return httpClientService; }

protected:
    std::shared_ptr<WdcObjectHttpOptions> options;
    std::shared_ptr<WdoHttpClientService> httpClientService;
};
