#pragma once

#include "wirax-cloud/core/object/response/WdcListMultipartUploadsInnerResponse.h"

// The S3 dialect's upload listing answer; read by the family's parseXml.
class WdcS3ListMultipartUploadsResponse : public WdcListMultipartUploadsInnerResponse {};
