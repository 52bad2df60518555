#pragma once

#include "wirax-cloud/core/object/response/WdcUploadPartCopyInnerResponse.h"

// The Kvy dialect's form of the response; its family reads both dialects alike.
class WdcKvyUploadPartCopyResponse : public WdcUploadPartCopyInnerResponse {};
