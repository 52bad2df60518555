#pragma once

#include "wirax-store/core/WdoKeyedFactory.h"

class WdoStore;
class WdoStoreConfig;

// The create functions of the store kinds, by configuration type.
class WdoStoreFactory : public WdoKeyedFactory<WdoStoreConfig, WdoStore> {};
