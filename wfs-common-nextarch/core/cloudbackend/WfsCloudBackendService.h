#pragma once

#include <memory>
#include <string>

#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBackendConf.h"

class WfsKvyBackend;

// The block store of a file-system store: blocks are objects under the data directory of one
// bucket, and this is the one place that maps a block key to its object URL
// ("kvy://<bucket>/<data directory>/<key>"). Built once by the store context, initialised
// at once, then shared and read-only: every operation but init needs a successful init.
class WfsCloudBackendService {
public:
    explicit WfsCloudBackendService(WfsBackendConf conf);
    virtual ~WfsCloudBackendService();

    // Creates the object-store adapter on the backend URI; its failures come back unchanged.
    std::shared_ptr<WfsStatus> init();

    // The object-store adapter; empty before init.
    virtual std::shared_ptr<WfsKvyBackend> getKvyBackend();

    const std::shared_ptr<std::string>& getBucket() const;
    // Whether `path` starts with the data directory, as plain text (an empty data directory
    // holds every path; a missing path none).
    bool isUnderDataDir(const std::shared_ptr<std::string>& path) const;
    // The key of `path` below the data directory (one separating '/' dropped; may be empty);
    // empty reference for a path outside it.
    std::shared_ptr<std::string> convert2RelativeKey(const std::shared_ptr<std::string>& path) const;
    // The object URL of a block key; the endpoint goes after the bucket only on request and
    // when there is one. One leading '/' of the relative part is dropped, nothing else changes.
    std::shared_ptr<std::string> getKvyFullPath(const std::string& key, bool withEndpoint) const;
    // The object URL of a key relative to the bucket root, exactly as given.
    std::shared_ptr<std::string> getKvyFullPathWithFullKey(const std::string& key) const;

protected:
    // Deletes the whole data directory, recursively, and only logs a failure. Kept out of
    // reach of the store's users (the tool's commands among them): only a class built for
    // that purpose can call it.
    void cleanUp();

private:
    class Impl;
    std::shared_ptr<Impl> impl;
};
