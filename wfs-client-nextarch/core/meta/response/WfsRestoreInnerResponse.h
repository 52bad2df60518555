#pragma once

#include "wfs-client-nextarch/core/meta/response/WfsStatusOnlyResponse.h"

// The answer of restore carries nothing beyond its status.
class WfsRestoreInnerResponse : public WfsStatusOnlyResponse {};
