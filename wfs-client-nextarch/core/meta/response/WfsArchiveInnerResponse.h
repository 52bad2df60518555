#pragma once

#include "wfs-client-nextarch/core/meta/response/WfsStatusOnlyResponse.h"

class WfsArchiveInnerResponse : public WfsStatusOnlyResponse {};
