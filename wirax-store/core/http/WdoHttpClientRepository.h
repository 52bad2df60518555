#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "wirax-base/core/WcomLruCache.h"
#include "wirax-store/core/WdoKeyedRepository.h"
#include "wirax-store/core/http/WdoHttpClientFactory.h"

class WdoHandleCtx;
class WdoHttpClient;
class WdoHttpClientOptions;

// Hands out shared HTTP clients: the identity function registered for the options' kind
// gives the cache key; a cached client for the key is returned, otherwise the kind's
// creation function makes one, which is cached (least recently used out, 10 by default).
// Two callers that miss one key at the same time end with the same client. Any thread
// (locking: WdoKeyedRepository).
class WdoHttpClientRepository : public WdoKeyedRepository<WdoHttpClientOptions, WdoHttpClient, WdoHttpClientFactory,
                                                          WcomLruCache<std::string, std::shared_ptr<WdoHttpClient>>> {
public:
    using Cache = WcomLruCache<std::string, std::shared_ptr<WdoHttpClient>>;

    WdoHttpClientRepository() : WdoKeyedRepository(10) {}

    // The shared client for these options, or empty with the reason (if any) in ctx. A
    // context that already holds an error gets nothing and keeps its error.
    std::shared_ptr<WdoHttpClient> getHttpClient(std::shared_ptr<WdoHandleCtx> ctx,
                                                 std::shared_ptr<WdoHttpClientOptions> options);
};
