#pragma once

#include "wirax-cloud/core/object/response/WdcAbortMultipartUploadInnerResponse.h"

// The S3 dialect's abort answer.
class WdcS3AbortMultipartUploadResponse : public WdcAbortMultipartUploadInnerResponse {};
