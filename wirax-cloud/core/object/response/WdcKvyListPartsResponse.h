#pragma once

#include "wirax-cloud/core/object/response/WdcListPartsInnerResponse.h"

// The Kvy dialect's part listing answer; read by the family's parseXml.
class WdcKvyListPartsResponse : public WdcListPartsInnerResponse {};
