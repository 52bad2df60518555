#pragma once

#include "wirax-cloud/core/object/response/WdcUploadPartCopyInnerResponse.h"

// The S3 dialect's form of the response; its family reads both dialects alike.
class WdcS3UploadPartCopyResponse : public WdcUploadPartCopyInnerResponse {};
