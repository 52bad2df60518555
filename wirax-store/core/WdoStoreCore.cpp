#include "wirax-store/core/WdoStoreCore.h"

#include "wirax-store/core/WdoStoreService.h"

WdoStoreCore& WdoStoreCore::getInstance() {
    static WdoStoreCore core;
    return core;
}
