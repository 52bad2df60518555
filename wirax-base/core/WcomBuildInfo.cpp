#include "wirax-base/core/WcomBuildInfo.h"

// The only file that sees the generated values, so a new commit id rebuilds one object.
#include "WcomBuildInfoValues.h"

std::string_view WcomBuildInfo::version() { return WIRAX_BUILD_VERSION; }

std::string_view WcomBuildInfo::commitId() { return WIRAX_BUILD_COMMIT_ID; }
