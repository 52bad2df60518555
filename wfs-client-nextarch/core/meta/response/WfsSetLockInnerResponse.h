#pragma once

#include "wfs-client-nextarch/core/meta/response/WfsStatusOnlyResponse.h"

// The answer of setLock carries nothing beyond its status.
class WfsSetLockInnerResponse : public WfsStatusOnlyResponse {};
