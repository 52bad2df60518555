#include "wirax-cloud/ccapi/object/WdcGetObjectCall.h"

#include <algorithm>
#include <string>

#include "coroutine/coro_io/sync_call.h"
#include "wirax-cloud/ccapi/object/WdcObjectCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcGetObjectInnerCall.h"
#include "wirax-cloud/core/object/response/WdcGetObjectInnerResponse.h"
#include "wirax-store/core/WdoGetObjectResult.h"

namespace {
constexpr const char* kRangeHeaderKey = "WDO_GET_OBJECT_OPTS_RANGE_HEADER";
constexpr const char* kRangeBehaviorKey = "WDO_GET_OBJECT_OPTS_RANGE_BEHAVIOR_HEADER";

bool hasControlCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; });
}
}  // namespace

void WdcGetObjectCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    coro_io::sync_call(lazyExecute(std::move(ctx)));
}

fluxcoro::coro::Lazy<void> WdcGetObjectCall::lazyExecute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto prepared = WdcObjectCallFrame::prepare(ctx, options, true);
    if (!prepared) {
        result.reset();
        co_return;
    }
    const bool hasRange = options->useRange;
    const int64_t offset = options->offset;
    const int64_t length = options->length;
    char* const buffer = options->buffer;
    const uint64_t capacity = buffer == nullptr ? 0 : options->bufferSize;
    auto rangeText = std::make_shared<std::string>(options->getString(kRangeHeaderKey, ""));
    auto rangeBehavior = std::make_shared<std::string>(options->getString(kRangeBehaviorKey, "standard"));

    WdcGetObjectInnerCall inner(prepared.options);
    inner.setBucket(options->bucket);
    inner.setObject(options->key);
    if (hasRange) {
        inner.setOffset(offset, length);
    } else if (!rangeText->empty()) {
        // Both texts become request headers as they are: a line break in them would add
        // headers of the caller's making.
        if (hasControlCharacter(*rangeText) || hasControlCharacter(*rangeBehavior)) {
            prepared.ctx->setError(WdoCode::OptionParseError, "control character in a range option of GetObject");
            result.reset();
            co_return;
        }
        inner.setRange(rangeText);
        if (!rangeBehavior->empty()) {
            inner.setRangeBehavior(rangeBehavior);
        }
    }
    if (capacity != 0) {
        inner.setRespBodyView(buffer, capacity);
    }
    co_await inner.lazyExecute(prepared.ctx);
    auto response = inner.getResponse();
    if (!prepared.ctx->isOk() || !response) {
        result.reset();
        co_return;
    }
    auto read = std::make_shared<WdoGetObjectResult>();
    read->size = response->getSize();
    read->etag = response->getEtag();
    read->versionId = response->getVersionId();
    read->checksumCrc64 = response->getChecksumCrc64();
    read->contentRange = response->getContentRange();
    read->dataView = response->getObjectDataView();
    // Bytes received into the caller's buffer stay there, however many arrived; only a
    // body held by the response is handed over as a string.
    if (capacity == 0) {
        read->data = response->getObjectData();
        if (read->data) {
            read->dataView = {read->data->data(), read->data->size()};
        } else {
            read->dataView = {};
        }
    }
    result = std::move(read);
}
