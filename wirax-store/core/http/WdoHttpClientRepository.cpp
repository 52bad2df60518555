#include "wirax-store/core/http/WdoHttpClientRepository.h"

#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/http/WdoHttpClient.h"
#include "wirax-store/core/http/WdoHttpClientOptions.h"

std::shared_ptr<WdoHttpClient> WdoHttpClientRepository::getHttpClient(std::shared_ptr<WdoHandleCtx> ctx,
                                                                      std::shared_ptr<WdoHttpClientOptions> options) {
    // A context that already carries an error keeps it: no client is handed out for a
    // request that has failed before.
    if (!ctx->isOk()) {
        return nullptr;
    }
    ctx->clear();
    if (!options) {
        ctx->setError(WdoCode::InvalidParameter, "http options is null");
        return nullptr;
    }
    Creation creation;
    creation.nullText = "HttpClient is null";
    return getOrCreate(ctx, options, creation);
}
