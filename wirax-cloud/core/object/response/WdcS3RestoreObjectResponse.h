#pragma once

#include "wirax-cloud/core/object/response/WdcRestoreObjectInnerResponse.h"

// The S3 dialect's form of the response; its family reads both dialects alike.
class WdcS3RestoreObjectResponse : public WdcRestoreObjectInnerResponse {};
