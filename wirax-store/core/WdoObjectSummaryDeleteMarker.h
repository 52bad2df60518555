#pragma once

#include "wirax-store/core/WdoObjectSummary.h"

// A "DeleteMarker" entry of an object-versions listing; the listing marks it as a delete
// marker. It adds nothing to the summary.
class WdoObjectSummaryDeleteMarker : public WdoObjectSummary {};
