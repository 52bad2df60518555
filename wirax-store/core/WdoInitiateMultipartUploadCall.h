/*
 * Binds the options for opening a multipart upload to their asynchronous call; the result type is
 * only forward-declared here.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"

class WdoInitiateMultipartUploadResult;

class WdoInitiateMultipartUploadCall
    : public WdoAsyncCall<WdoInitiateMultipartUploadCall, WdoInitiateMultipartUploadOptions,
                          std::shared_ptr<WdoInitiateMultipartUploadResult>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
