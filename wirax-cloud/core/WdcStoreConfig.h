#pragma once

#include <cstdint>

#include "wirax-cloud/core/io/WdcMagicCommitPaths.h"
#include "wirax-store/core/WdoStoreConfig.h"

// The typed configuration of one object store (store type "WdcStore"). Holds the settings
// that the reader and writer front and the open call read; loaded once by the store context
// and then only read.
class WdcStoreConfig : public WdoStoreConfig {
public:
    const char* type() override { return "WdcStore"; }

    // "flush.interval.millisecond": a writer flushes when this much time has passed since
    // its last flush; -1 never.
    int32_t flushIntervalMillisecond = -1;
    // "append.enable", "fuse.flush.enable".
    bool appendEnable = false;
    bool fuseFlushEnable = false;
    // "magic.commit.enable": off unless configured, since it changes where data lands.
    bool magicCommitEnable = WdcMagicCommitPaths::ENABLED_BY_DEFAULT;
};
