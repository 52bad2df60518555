#pragma once

#include "wirax-cloud/core/object/response/WdcRestoreObjectInnerResponse.h"

// The Kvy dialect's form of the response; its family reads both dialects alike.
class WdcKvyRestoreObjectResponse : public WdcRestoreObjectInnerResponse {};
