#pragma once

#include "wirax-cloud/core/object/response/WdcDeleteMultipleObjectsInnerResponse.h"

// The Kvy dialect's multi-delete answer; read by the family's parseXml.
class WdcKvyDeleteMultipleObjectsResponse : public WdcDeleteMultipleObjectsInnerResponse {};
