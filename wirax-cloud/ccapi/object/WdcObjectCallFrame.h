#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "wirax-store/core/WdoObjectOptionRecords.h"
#include "wirax-store/core/WdoOperationOptions.h"

class WdcObjectHttpOptions;
class WdcStoreContext;
class WdcStoreHandleCtx;
class WdoStoreHandleCtx;

// The steps every object call takes before its one exchange: the object store's own
// handle context, the request's object HTTP options from the store context, the option
// keys of the record (a key in the map wins over the field; an unknown key is logged by
// name; a flag that is no boolean fails with 1008), and the refusal of a Kvy-only
// operation on an S3-dialect store. Stateless; any thread.
class WdcObjectCallFrame {
public:
    struct Prepared {
        std::shared_ptr<WdcStoreHandleCtx> ctx;
        std::shared_ptr<WdcObjectHttpOptions> options;
        explicit operator bool() const { return ctx && options; }
    };

    // Empty (with the failure on ctx) when ctx is no object store's or an option key is
    // refused. dataTransfer selects the data time-out ("io.timeout.millisecond").
    template <class R>
    static Prepared prepare(const std::shared_ptr<WdoStoreHandleCtx>& ctx, const std::shared_ptr<R>& record,
                            bool dataTransfer) {
        Prepared prepared = requestOptions(ctx, record, dataTransfer);
        if (!prepared) {
            return {};
        }
        wdoApplyOptionKeys(prepared.ctx, *record);
        if (!ctxOk(prepared.ctx)) {
            return {};
        }
        return prepared;
    }

    // True, with 4001 "The path scheme should be kvy, only kvy support <operation>." on the
    // context, when the request's dialect is not Kvy; nothing is sent then.
    static bool refuseUnlessKvy(const Prepared& prepared, std::string_view operation);

    // True, with 4120 on the context, when path does not itself name a regular file: a
    // symbolic link could lead an upload to a file the caller never meant to send, and a
    // FIFO or device would block or never end. Nothing is sent then.
    static bool refuseIrregularFile(const Prepared& prepared, const std::string& path);

    // Gives inner the body a put or an upload part names: the local file's range when a
    // path is set, otherwise the caller's bytes (not copied). False, with the refusal on
    // the context, when the path is no regular file.
    template <class Inner>
    static bool setBody(const Prepared& prepared, Inner& inner, const WdoObjectBodyOptions& body) {
        if (body.localFilePath && !body.localFilePath->empty()) {
            if (refuseIrregularFile(prepared, *body.localFilePath)) {
                return false;
            }
            inner.setBodyWithLocalFile(body.localFilePath, static_cast<int64_t>(body.localFileLength),
                                       static_cast<size_t>(std::max<int64_t>(body.localFileOffset, 0)));
            return true;
        }
        const size_t length = body.buffer == nullptr ? 0 : static_cast<size_t>(std::max<int64_t>(body.length, 0));
        inner.setBodyView(std::string_view(body.buffer == nullptr ? "" : body.buffer, length));
        return true;
    }

    // The text, or a new empty one for an absent text: result records hold no absent strings.
    static std::shared_ptr<std::string> orEmpty(const std::shared_ptr<std::string>& text) {
        return text ? text : std::make_shared<std::string>();
    }

private:
    static Prepared requestOptions(const std::shared_ptr<WdoStoreHandleCtx>& ctx,
                                   const std::shared_ptr<WdoOperationOptions>& record, bool dataTransfer);
    static bool ctxOk(const std::shared_ptr<WdcStoreHandleCtx>& ctx);
};
