/*
 * Runs a concat in the background from its options; the result starts false.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoConcatCall : public WdoAsyncCall<WdoConcatCall, WdoConcatOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
