#pragma once

#include "wfs-client-nextarch/core/meta/response/WfsStatusOnlyResponse.h"

// The answer of renameSnapshot carries nothing beyond its status.
class WfsRenameSnapshotInnerResponse : public WfsStatusOnlyResponse {};
