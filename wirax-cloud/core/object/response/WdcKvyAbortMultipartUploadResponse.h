#pragma once

#include "wirax-cloud/core/object/response/WdcAbortMultipartUploadInnerResponse.h"

// The Kvy dialect's abort answer.
class WdcKvyAbortMultipartUploadResponse : public WdcAbortMultipartUploadInnerResponse {};
