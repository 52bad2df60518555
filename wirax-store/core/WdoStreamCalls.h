#pragma once

#include <memory>

#include "wirax-store/core/WdoPreadCall.h"
#include "wirax-store/core/WdoPreadvCall.h"
#include "wirax-store/core/WdoReadCall.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"
#include "wirax-store/core/WdoWriteCall.h"

// The data calls of an open stream, alike in every store front. Each finds the stream in its
// handle (IOContext::of, which reports a handle of another store or one without a stream)
// and the side it needs (readerFor or writerFor: a stream opened the other way is refused
// with 4120 and the result kept), then runs the reader's or writer's operation. A front's
// calls derive from these with its IO context class; the front instantiates them once, in
// the one source that sees its IO context, reader and writer.

// Reads from the stream's position: exactly the length with the read-fully flag (result =
// the length once the handle is OK), else what the reader gives (its count in result).
template <class IOContext>
class WdoStreamReadCall : public WdoReadCall {
public:
    using WdoReadCall::WdoReadCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};

// Reads at an offset without moving the stream's position; result = the reader's count.
template <class IOContext>
class WdoStreamPreadCall : public WdoPreadCall {
public:
    using WdoPreadCall::WdoPreadCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};

// Reads every range of the options at its offset; result = the total the reader gives.
template <class IOContext>
class WdoStreamPreadvCall : public WdoPreadvCall {
public:
    using WdoPreadvCall::WdoPreadvCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};

// Writes the buffer at the stream's end; result = the length once the handle is OK.
template <class IOContext>
class WdoStreamWriteCall : public WdoWriteCall {
public:
    using WdoWriteCall::WdoWriteCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};

template <class IOContext>
void WdoStreamReadCall<IOContext>::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto io = IOContext::of(ctx);
    auto reader = io ? io->readerFor(ctx) : nullptr;
    if (!reader) {
        return;
    }
    if (options->readFully) {
        reader->readFully(ctx, options->length, options->buffer);
        if (ctx->isOk()) {
            result = options->length;
        }
        return;
    }
    reader->read(ctx, options->length, options->buffer, result);
}

template <class IOContext>
void WdoStreamPreadCall<IOContext>::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto io = IOContext::of(ctx);
    if (auto reader = io ? io->readerFor(ctx) : nullptr) {
        reader->pread(ctx, options->offset, options->length, options->buffer, result);
    }
}

template <class IOContext>
void WdoStreamPreadvCall<IOContext>::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto io = IOContext::of(ctx);
    if (auto reader = io ? io->readerFor(ctx) : nullptr) {
        reader->preadv(ctx, options->ranges, result);
    }
}

template <class IOContext>
void WdoStreamWriteCall<IOContext>::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto io = IOContext::of(ctx);
    auto writer = io ? io->writerFor(ctx) : nullptr;
    if (!writer) {
        return;
    }
    writer->write(ctx, options->buffer, options->length);
    if (ctx->isOk()) {
        result = options->length;
    }
}
