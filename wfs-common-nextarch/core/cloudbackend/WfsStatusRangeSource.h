#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "coroutine/fluxcoro/Lazy.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wirax-store/core/io/WcomRangeSource.h"

class WcomPositionedReader;

// A range read that answers with file-system statuses (a block's objects, an object's
// ranged GETs) as a range source of the positioned reader, so the reader's bounds and end
// rules apply to it. Each fill is whole or failed.
class WfsStatusRangeSource : public WcomRangeSource {
public:
    using RangeRead = std::function<fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>>(char*, int64_t, int64_t)>;

    // `total`: the readable bytes; a content whose end only the store knows gives the
    // largest length and lets the store's answer decide.
    WfsStatusRangeSource(int64_t total, RangeRead inside) : total_(total), inside_(std::move(inside)) {}

    int64_t fillRange(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* buffer) override;
    fluxcoro::coro::Lazy<int64_t> asyncFillRange(std::shared_ptr<WdoHandleCtx> ctx, int64_t offset, int64_t length,
                                                 char* buffer) override;
    int64_t length(std::shared_ptr<WdoHandleCtx>& ctx) override;

    // The reader's readFully over a source of this kind as a status: OK; the range read's
    // own failure unchanged; for the reader's own refusals (a negative or overflowing range,
    // one reaching past the end) what `refusal` makes.
    static fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> readFully(
        WcomPositionedReader& reader, int64_t offset, int64_t length, char* buffer,
        std::function<std::shared_ptr<WfsStatus>()> refusal);

private:
    const int64_t total_;
    const RangeRead inside_;
};
