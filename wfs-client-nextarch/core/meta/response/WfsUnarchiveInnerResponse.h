#pragma once

#include "wfs-client-nextarch/core/meta/response/WfsStatusOnlyResponse.h"

// The answer of unarchive carries nothing beyond its status.
class WfsUnarchiveInnerResponse : public WfsStatusOnlyResponse {};
