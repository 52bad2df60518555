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
    const auto shownPath = WfsMetaCallFrame::shown(optionPath);
    frame.run(call.result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& p) -> int8_t {
        auto inner = frame.template make<Inner>();
        inner->setPath(p);
        if (!frame.send(word + (" " + shownPath), *inner, frame.failedOn(word, p))) {
            return 0;
        }
        const auto id =
            static_cast<int8_t>(WfsStoreContext::convertToWdoStoragePolicy(static_cast<uint8_t>(((*inner).*answer)())));
        frame.succeed("Successfully " + (word + (" " + shownPath)) + " " + label + " " +
                      std::string(1, static_cast<char>(id)));
        return id;
    });
}
