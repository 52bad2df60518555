#pragma once

#include "wirax-cloud/core/object/response/WdcListObjectVersionsInnerResponse.h"

// The Kvy dialect's form of the listing response; both dialects answer the same body.
class WdcKvyListObjectVersionsResponse : public WdcListObjectVersionsInnerResponse {};
