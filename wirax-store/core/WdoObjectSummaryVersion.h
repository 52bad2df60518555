#pragma once

#include "wirax-store/core/WdoObjectSummary.h"

// A "Version" entry of an object-versions listing: a summary of its own type, so that the
// listing reader keeps the entry kinds apart; it adds nothing.
class WdoObjectSummaryVersion : public WdoObjectSummary {};
