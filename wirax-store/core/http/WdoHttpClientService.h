#pragma once

#include <memory>

#include "wirax-store/core/http/WdoHttpClientRepository.h"

// The process-wide holder of the HTTP client repository (WdoStoreCore::getHttpClientService).
class WdoHttpClientService {
public:
    explicit WdoHttpClientService(std::shared_ptr<WdoHttpClientRepository> repository)
        : repository_(std::move(repository)) {}
    virtual ~WdoHttpClientService() = default;

    // The repository's client for these options; empty on failure, the reason in ctx.
    std::shared_ptr<WdoHttpClient> getHttpClient(std::shared_ptr<WdoHandleCtx> ctx,
                                                 std::shared_ptr<WdoHttpClientOptions> options) {
        return repository_->getHttpClient(std::move(ctx), std::move(options));
    }
    const std::shared_ptr<WdoHttpClientRepository>& getRepository() const { return repository_; }

private:
    std::shared_ptr<WdoHttpClientRepository> repository_;
};
