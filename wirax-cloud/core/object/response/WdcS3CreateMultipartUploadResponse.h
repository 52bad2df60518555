#pragma once

#include "wirax-cloud/core/object/response/WdcInitiateMultipartUploadInnerResponse.h"

// The S3 dialect's initiate answer; read by the family's parseXml.
class WdcS3CreateMultipartUploadResponse : public WdcInitiateMultipartUploadInnerResponse {};
