#pragma once

#include "wirax-cloud/core/object/response/WdcListObjectsV2InnerResponse.h"

// The S3 dialect's form of the listing response; both dialects answer the same body.
class WdcS3ListObjectsV2Response : public WdcListObjectsV2InnerResponse {};
