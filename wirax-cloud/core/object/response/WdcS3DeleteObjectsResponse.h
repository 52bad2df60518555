#pragma once

#include "wirax-cloud/core/object/response/WdcDeleteMultipleObjectsInnerResponse.h"

// The S3 dialect's multi-delete answer; read by the family's parseXml.
class WdcS3DeleteObjectsResponse : public WdcDeleteMultipleObjectsInnerResponse {};
