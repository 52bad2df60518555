#pragma once

#include "wirax-cloud/core/object/response/WdcListPartsInnerResponse.h"

// The S3 dialect's part listing answer; read by the family's parseXml.
class WdcS3ListPartsResponse : public WdcListPartsInnerResponse {};
