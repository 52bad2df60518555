#pragma once

#include <string>

#include "wirax-cloud/ccapi/meta/WdcMetaCallFrame.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

// The settings of the status lookup that the calls which change a path make first. An
// absent key keeps the default; a boolean that does not parse reads as false.
struct WdcStatusKeys {
    bool versions = false;
    bool extended = true;
    bool skipListCheck = false;
};

// Applies the record's option map (list type included) and reads the status keys. False
// when the handle is not OK afterwards (a number refused).
template <class R>
bool wdcReadStatusKeys(WdcMetaCallFrame& frame, R& record, WdcStatusKeys& keys) {
    if (!frame.readOptions(record)) return false;
    const auto read = [&](std::string_view key, bool& out) {
        if (record.contains(std::string(key))) {
            WdoOperationOptions::readIntoField(record, frame.handle(), std::string(key), out);
        }
    };
    read(WdoMetaKeys::kListVersions, keys.versions);
    read(WdoMetaKeys::kIsExtended, keys.extended);
    read(WdoMetaKeys::kSkipListCheck, keys.skipListCheck);
    return frame.ok();
}
