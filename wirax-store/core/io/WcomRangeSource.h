#pragma once

#include <cstdint>
#include <memory>

#include "coroutine/fluxcoro/Lazy.h"

class WdoHandleCtx;

// Something that can fill byte ranges of its content: a block, a slice of a delta file, an
// object, a local file. It has no position and knows nothing of the end of file rules; the
// positioned reader over it owns those and asks only for ranges inside [0, length).
// Implementations say which threads may call them; a source read by concurrent positional
// reads must allow concurrent fills.
class WcomRangeSource {
public:
    virtual ~WcomRangeSource() = default;

    // Fills buffer[0, length) with the bytes [offset, offset + length). Returns the count of
    // bytes really placed at the front of the buffer: length on success; fewer only with the
    // failure in ctx. Never asked for bytes at or past length().
    virtual int64_t fillRange(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* buffer) = 0;
    // The same as a task; the default runs fillRange when awaited. The buffer must outlive it.
    virtual fluxcoro::coro::Lazy<int64_t> asyncFillRange(std::shared_ptr<WdoHandleCtx> ctx, int64_t offset,
                                                         int64_t length, char* buffer);
    // The content length known now; a failure (in ctx) gives -1.
    virtual int64_t length(std::shared_ptr<WdoHandleCtx>& ctx) = 0;
    // Asked once when a read starts at or past the known length: a source that can grow
    // (a file still being written) reloads what it knows and answers the new length.
    virtual int64_t refreshLength(std::shared_ptr<WdoHandleCtx>& ctx) { return length(ctx); }
};
