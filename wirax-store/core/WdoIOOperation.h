#pragma once

#include <memory>

#include "wirax-store/core/WdoIOOptionRecords.h"
#include "wirax-store/core/WdoStoreOperation.h"

// The IO operations in slot order: PURE(op, Op) for a call every store must make,
// REFUSED(op, Op, words) for a call that the base refuses unless a store overrides it.
// Operation op has the options factory opOptions, the call factory opCall, the record
// WdoOpOptions and the call WdoOpCall.
#define WDO_IO_OPERATIONS(PURE, REFUSED) \
    PURE(open, Open)                     \
    PURE(close, Close)                   \
    PURE(read, Read)                     \
    PURE(pread, Pread)                   \
    PURE(preadv, Preadv)                 \
    PURE(write, Write)                   \
    PURE(flush, Flush)                   \
    PURE(seek, Seek)                     \
    PURE(tell, Tell)                     \
    PURE(getFileLength, GetFileLength)   \
    PURE(copy, Copy)                     \
    REFUSED(getFinalizeReply, GetFinalizeReply, "get finalize reply")

WDO_IO_OPERATIONS(WDO_DECLARE_CALL_CLASS, WDO_DECLARE_CALL_CLASS)

// The IO table (type 2): open files and their streams. Stores derive from it and override
// the call factories; the options factories are the same for every store.
class WdoIOOperation : public WdoStoreOperation {
public:
    WdoIOOperation() : WdoStoreOperation(kIOType) {}

    WDO_IO_OPERATIONS(WDO_DECLARE_PURE_SLOTS, WDO_DECLARE_REFUSED_SLOTS)
};
