#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"

class WdoStoreHandleCtx;

// The storage-policy queries (in effect, set on the path itself): one request, the answer
// turned into the store layer's id, 0 for an id outside the eight known ones and on failure.
// The id is logged as the character of its code (68 is "D").
template <class Inner, class Call>
void wfsRunStoragePolicyQuery(Call& call, const std::shared_ptr<WdoStoreHandleCtx>& ctx, const char* word,
                              const char* label, int8_t (Inner::*answer)() const) {
    WfsMetaCallFrame frame(ctx, call.options);
    const auto optionPath = call.options ? call.options->path : nullptr;
    if (!frame.ok() || !frame.resolve(optionPath)) {
        return;
    }
    auto& handle = frame.handle();
    frame.run(call.result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& p) -> int8_t {
        VLOG(3) << word << " " << WfsMetaCallFrame::shown(optionPath);
        const auto started = WfsMetaCallFrame::now();
        auto inner = std::make_shared<Inner>(frame.httpOptions());
        inner->setPath(p);
        inner->execute(handle);
        if (!handle->isOk()) {
            VLOG(2) << "Failed to " << word << " " << WfsMetaCallFrame::shown(p) << " from bucket "
                    << WfsMetaCallFrame::shown(frame.bucket()) << frame.errorTail();
            return 0;
        }
        const auto id = static_cast<int8_t>(
            WfsStoreContext::convertToWdoStoragePolicy(static_cast<uint8_t>(((*inner).*answer)())));
        VLOG(3) << "Successfully " << word << " " << WfsMetaCallFrame::shown(optionPath) << " " << label << " "
                << static_cast<char>(id) << " dur " << WfsMetaCallFrame::elapsedSince(started);
        return id;
    });
}
