#pragma once

#include "wirax-cloud/core/object/response/WdcListObjectVersionsInnerResponse.h"

// The S3 dialect's form of the listing response; both dialects answer the same body.
class WdcS3ListObjectVersionsResponse : public WdcListObjectVersionsInnerResponse {};
