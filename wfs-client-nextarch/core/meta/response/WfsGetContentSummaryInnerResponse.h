#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"

// The content summary of a path: the ten figures of the required "summary", each required.
// Every figure is -1 until read; a read that fails keeps the figures read before it.
class WfsGetContentSummaryInnerResponse : public WfsHttpResponse {
public:
    std::shared_ptr<WfsStatus> parseXml() override;

    int64_t getLength() const { return length; }
    void setLength(int64_t v) { length = v; }
    int64_t getFileCount() const { return fileCount; }
    void setFileCount(int64_t v) { fileCount = v; }
    int64_t getDirectoryCount() const { return directoryCount; }
    void setDirectoryCount(int64_t v) { directoryCount = v; }
    int64_t getQuota() const { return quota; }
    void setQuota(int64_t v) { quota = v; }
    int64_t getSpaceConsumed() const { return spaceConsumed; }
    void setSpaceConsumed(int64_t v) { spaceConsumed = v; }
    int64_t getSpaceQuota() const { return spaceQuota; }
    void setSpaceQuota(int64_t v) { spaceQuota = v; }
    int64_t getSnapshotLength() const { return snapshotLength; }
    void setSnapshotLength(int64_t v) { snapshotLength = v; }
    int64_t getSnapshotFileCount() const { return snapshotFileCount; }
    void setSnapshotFileCount(int64_t v) { snapshotFileCount = v; }
    int64_t getSnapshotDirectoryCount() const { return snapshotDirectoryCount; }
    void setSnapshotDirectoryCount(int64_t v) { snapshotDirectoryCount = v; }
    int64_t getSnapshotSpaceConsumed() const { return snapshotSpaceConsumed; }
    void setSnapshotSpaceConsumed(int64_t v) { snapshotSpaceConsumed = v; }

private:
    int64_t length = -1;
    int64_t fileCount = -1;
    int64_t directoryCount = -1;
    int64_t quota = -1;
    int64_t spaceConsumed = -1;
    int64_t spaceQuota = -1;
    int64_t snapshotLength = -1;
    int64_t snapshotFileCount = -1;
    int64_t snapshotDirectoryCount = -1;
    int64_t snapshotSpaceConsumed = -1;
};
