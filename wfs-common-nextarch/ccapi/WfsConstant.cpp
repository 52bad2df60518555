#include "wfs-common-nextarch/ccapi/WfsConstant.h"

const std::string WfsConstant::BLOCK_FILE_PREFIX = "blk_";
const std::shared_ptr<std::string> WfsConstant::KVY_DEFAULT_BACKEND_LOCATION_PTR =
    std::make_shared<std::string>(WfsConstant::KVY_DEFAULT_BACKEND_LOCATION);
