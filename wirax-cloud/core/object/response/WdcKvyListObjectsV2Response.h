#pragma once

#include "wirax-cloud/core/object/response/WdcListObjectsV2InnerResponse.h"

// The Kvy dialect's form of the listing response; both dialects answer the same body.
class WdcKvyListObjectsV2Response : public WdcListObjectsV2InnerResponse {};
