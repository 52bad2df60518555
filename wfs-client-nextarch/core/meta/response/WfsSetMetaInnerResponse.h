#pragma once

#include "wfs-client-nextarch/core/meta/response/WfsStatusOnlyResponse.h"

// The set-meta call has no answer of its own: each step's call reads its own.
class WfsSetMetaInnerResponse : public WfsStatusOnlyResponse {};
