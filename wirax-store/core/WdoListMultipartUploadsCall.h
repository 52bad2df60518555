/*
 * Gives the listing of multipart uploads its asynchronous call; the class adds no state or
 * behaviour of its own to WdoAsyncCall.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"

class WdoListMultipartUploadsResult;

class WdoListMultipartUploadsCall : public WdoAsyncCall<WdoListMultipartUploadsCall, WdoListMultipartUploadsOptions,
                                                        std::shared_ptr<WdoListMultipartUploadsResult>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
