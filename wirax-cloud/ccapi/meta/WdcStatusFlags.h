#pragma once

#include <string>

#include "wirax-cloud/ccapi/meta/WdcMetaCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"
#include "wirax-store/core/WdoOperationOptions.h"

// The flags of the one path status that the calls reading an object's stored extras run
// (attributes, ACL, checksum): they start at versions off, extended on, skip-list-check
// off, and the status keys of the record's map replace them (a bool that does not parse
// reads as false). The list type is the frame's.
struct WdcStatusFlags {
    bool versions = false;
    bool extended = true;
    bool skipListCheck = false;

    // Applies the record's map through the frame; false when the frame refused a number.
    template <class R>
    bool read(WdcMetaCallFrame& frame, R& record) {
        if (!frame.readOptions(record)) {
            return false;
        }
        readBool(frame, record, WdoMetaKeys::kListVersions, versions);
        readBool(frame, record, WdoMetaKeys::kIsExtended, extended);
        readBool(frame, record, WdoMetaKeys::kSkipListCheck, skipListCheck);
        return frame.ok();
    }

private:
    static void readBool(WdcMetaCallFrame& frame, WdoOptions& record, std::string_view key, bool& out) {
        const std::string name(key);
        if (record.contains(name)) {
            WdoOperationOptions::readIntoField(record, frame.handle(), name, out);
        }
    }
};
