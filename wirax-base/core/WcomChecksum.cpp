/*
 * Picks the class behind the checksum interface, asking WcomHwCrc32c::available() on each CRC-32C
 * request and using the software class when it says no.
 */
#include "wirax-base/core/WcomChecksum.h"

#include "wirax-base/core/WcomCrc32.h"
#include "wirax-base/core/WcomHwCrc32c.h"
#include "wirax-base/core/WcomSwCrc32c.h"

std::shared_ptr<WcomChecksum> WcomChecksum::newCrc32c() {
    if (WcomHwCrc32c::available()) {
        return std::make_shared<WcomHwCrc32c>();
    }
    return std::make_shared<WcomSwCrc32c>();
}

std::shared_ptr<WcomChecksum> WcomChecksum::newCrc32() { return std::make_shared<WcomCrc32>(); }
