#pragma once

#include "wirax-cloud/core/object/response/WdcListMultipartUploadsInnerResponse.h"

// The Kvy dialect's upload listing answer; read by the family's parseXml.
class WdcKvyListMultipartUploadsResponse : public WdcListMultipartUploadsInnerResponse {};
