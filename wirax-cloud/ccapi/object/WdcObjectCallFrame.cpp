#include "wirax-cloud/ccapi/object/WdcObjectCallFrame.h"

#include <sys/stat.h>

#include <string>

#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/ccapi/common/WdcStoreContext.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/WdcObjectHttpOptions.h"

namespace {}  // namespace

WdcObjectCallFrame::Prepared WdcObjectCallFrame::requestOptions(const std::shared_ptr<WdoStoreHandleCtx>& ctx,
                                                                const std::shared_ptr<WdoOperationOptions>& record,
                                                                bool dataTransfer) {
    auto handle = std::dynamic_pointer_cast<WdcStoreHandleCtx>(ctx);
    auto context = handle ? std::dynamic_pointer_cast<WdcStoreContext>(handle->storeContext) : nullptr;
    if (!context || !context->getConfig()) {
        if (ctx) {
            ctx->setError(WdoCode::InvalidParameter, "object call needs an object store's handle context");
        }
        return {};
    }
    return {handle, context->getObjectHttpOptions(record, dataTransfer)};
}

bool WdcObjectCallFrame::ctxOk(const std::shared_ptr<WdcStoreHandleCtx>& ctx) { return ctx->isOk(); }

bool WdcObjectCallFrame::refuseUnlessKvy(const Prepared& prepared, std::string_view operation) {
    if (prepared.options->getObjectType() == WDC_OBJECT_TYPE_KVY) {
        return false;
    }
    auto message = std::make_shared<std::string>("The path scheme should be kvy, only kvy support ");
    message->append(operation).append(".");
    prepared.ctx->setStatus(std::make_shared<WdcObjectStatus>(WdoCode::NotSupported, message));
    return true;
}

bool WdcObjectCallFrame::refuseIrregularFile(const Prepared& prepared, const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        return false;
    }
    prepared.ctx->setError(WdoCode::InvalidArgument,
                           std::make_shared<std::string>("local file is not a regular file: " + path));
    return true;
}
