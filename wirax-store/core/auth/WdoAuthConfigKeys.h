#pragma once

#include "wirax-store/core/WcomAuthConfigKeys.h"

// The names of the assume-role provider properties. The configuration front and the
// credential sources read the same constants.
using WdoAuthConfigKeys = WcomAuthConfigKeys;
