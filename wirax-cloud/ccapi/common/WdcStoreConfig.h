#pragma once

#include "wirax-store/core/WdoStoreConfig.h"

// The configuration of an object store: a key/value map that its owner fills with the
// WdoOptions setters (for the file-system store, the block store's object store). The
// object store reads the keys under its bucket prefix, then "fs.wdo.", then its scheme.
class WdcStoreConfig : public WdoStoreConfig {
public:
    WdcStoreConfig() = default;
    ~WdcStoreConfig() override = default;

    const char* type() override { return "WdcStore"; }
};
