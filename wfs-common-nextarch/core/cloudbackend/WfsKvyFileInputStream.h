#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-common-nextarch/core/cloudbackend/WfsBackendFileInputStream.h"

class WdcStoreConfig;
class WdoOperationOptions;

// One object of the object store of a configuration, read through the store's object
// operations: every read is exactly one GetObject, with no cache, retry or read-ahead of
// its own, and a ranged body lands straight in the caller's buffer. Offset reads may run
// at once on one stream; current-position reads serve one reader at a time. Of the
// operation options only the credential provider options are used.
class WfsKvyFileInputStream : public WfsBackendFileInputStream {
public:
    WfsKvyFileInputStream(const std::shared_ptr<std::string>& url, std::shared_ptr<WdcStoreConfig> config,
                          std::shared_ptr<WdoOperationOptions> options);
    ~WfsKvyFileInputStream() override;

    // Finds the store and its object operations (30002 when either is missing); no request.
    std::shared_ptr<WfsStatus> init() override;
    std::shared_ptr<WfsStatus> readFully(char* buffer, int64_t length) override;
    fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> asyncReadFully(char* buffer, int64_t length) override;
    // Any position from 0 is taken (30004 below); a read beyond the object's end fails then.
    std::shared_ptr<WfsStatus> seek(int64_t position) override;
    std::shared_ptr<WfsStatus> readFully(int64_t offset, char* buffer, int64_t length) override;
    fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> asyncReadFully(int64_t offset, char* buffer,
                                                                    int64_t length) override;
    std::shared_ptr<WfsStatus> readFully(std::shared_ptr<std::string>& out) override;
    fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> asyncReadFully(std::shared_ptr<std::string>& out) override;
    // Nothing to release: the stream holds no connection.
    void close() override {}

    class Impl;

private:
    std::shared_ptr<Impl> impl;
};
