#pragma once

#include "wirax-cloud/core/object/response/WdcInitiateMultipartUploadInnerResponse.h"

// The Kvy dialect's initiate answer; read by the family's parseXml.
class WdcKvyInitiateMultipartUploadResponse : public WdcInitiateMultipartUploadInnerResponse {};
