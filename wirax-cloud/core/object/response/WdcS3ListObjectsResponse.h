#pragma once

#include "wirax-cloud/core/object/response/WdcListObjectsInnerResponse.h"

// The S3 dialect's form of the listing response; both dialects answer the same body.
class WdcS3ListObjectsResponse : public WdcListObjectsInnerResponse {};
