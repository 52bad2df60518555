/*
 * Takes the options that complete a multipart upload and keeps the resulting object's details,
 * null until the run sets them.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"

class WdoCompleteMultipartUploadResult;

class WdoCompleteMultipartUploadCall
    : public WdoAsyncCall<WdoCompleteMultipartUploadCall, WdoCompleteMultipartUploadOptions,
                          std::shared_ptr<WdoCompleteMultipartUploadResult>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
