#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-common-nextarch/core/io/WfsCloudBlockInter.h"

class WfsCloudBackendService;
class WfsHttpOptions;
class WfsKvyBackend;
class WfsReadSlice;

// What an object kind learnt of its object in init: the size bounds every later read.
struct WfsDeltaBlockSlice {
    int32_t index = 0;
    std::shared_ptr<std::string> objectPath;
    int64_t size = 0;
};

// The readable blocks behind the slices of a delta file that are not slices of an ordinary
// file block. The object kinds (normal delta block, migrate-import piece, imported object)
// each read one object that carries no checksum file: init resolves the object's path once
// and checks with one status request that it is a file, remembering its size; every read
// then opens the object afresh and reads the asked range in full. The hole kind reads as
// zeros and makes no request.
//
// Locations, migrate ids and imported keys come from the namespace service and become
// object keys: init refuses (30004) a key part that is empty where a name is needed, starts
// with "/", holds a ".." segment or a CR, LF or NUL, so no answer can point a read outside
// the data it names.
//
// No lock: init runs once on the creating thread before the block is shared; afterwards the
// members are only read, so reads may run from any number of threads at once.
class WfsDeltaObjectBlock : public WfsCloudBlockInter {
public:
    using StringPtr = std::shared_ptr<std::string>;

    std::shared_ptr<WfsStatus> init() override;
    // Runs asyncRead to its end on the calling thread.
    std::shared_ptr<WfsStatus> read(char* buffer, int64_t offset, int64_t length) override;
    fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> asyncRead(char* buffer, int64_t offset, int64_t length) override;
    std::shared_ptr<WfsStatus> pread(char* buffer, int64_t offset, int64_t length) override;
    // Copies the data object to `key` placed and resolved as the kind's own key.
    std::shared_ptr<WfsStatus> copyTo(const std::shared_ptr<std::string>& key) override;
    std::shared_ptr<WfsStatus> truncate(int64_t, int64_t) override;

    // [offset, offset + length) of the object into buffer, all of it or a failure; 30004
    // for a range outside the object, before any request.
    fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> readDeltaBlock(char* buffer, int64_t offset, int64_t length);
    // key under the kind's location ("<location>/<key>", no doubled "/"), resolved to the
    // object URL; null with the refusal in `refused` when a key part is unsafe.
    StringPtr makeKvyPath(const std::string& key, std::shared_ptr<WfsStatus>& refused) const;

    const StringPtr& getObjectPath() const { return objectPath_; }
    const std::shared_ptr<WfsDeltaBlockSlice>& getObjectRecord() const { return record_; }

protected:
    // One ranged read of the object, for a range already inside it.
    fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> readObjectRange(char* buffer, int64_t offset, int64_t length);

    WfsDeltaObjectBlock(std::shared_ptr<WfsCloudBackendService> service, std::shared_ptr<WfsHttpOptions> options,
                        StringPtr location, int32_t index);

    // The kind's own key before it is placed under the location; null with the refusal set
    // when the kind lacks what names its object.
    virtual StringPtr objectKey(std::shared_ptr<WfsStatus>& refused) const = 0;
    // The object URL of a key already under the location.
    virtual StringPtr resolve(const std::string& placedKey) const = 0;
    // Whether the location takes part in the key (the imported object's location is its key).
    virtual bool keyUnderLocation() const { return true; }
    // The index the object record carries.
    virtual int32_t recordIndex() const { return index_; }

    std::shared_ptr<WfsCloudBackendService> service_;
    std::shared_ptr<WfsKvyBackend> backend_;
    std::shared_ptr<WfsHttpOptions> options_;
    StringPtr location_;
    int32_t index_ = 0;
    StringPtr objectPath_;
    std::shared_ptr<WfsDeltaBlockSlice> record_;
};

// A normal delta block: "<location>/<fileId>.delta/<generation>/<index>" in the data directory.
class WfsDeltaNormalBlock : public WfsDeltaObjectBlock {
public:
    WfsDeltaNormalBlock(std::shared_ptr<WfsCloudBackendService> service, int64_t fileId,
                        const std::shared_ptr<WfsReadSlice>& slice, std::shared_ptr<WfsHttpOptions> options);

    static StringPtr makeDeltaKey(int64_t fileId, const StringPtr& name, int32_t index);

protected:
    StringPtr objectKey(std::shared_ptr<WfsStatus>& refused) const override;
    StringPtr resolve(const std::string& placedKey) const override;

private:
    StringPtr name_;  // the delta generation in decimal
    int64_t fileId_;
};

// One 8 MiB piece of a migrated file: "<location>/<migrateId>-<piece>" from the bucket
// root, outside the data directory.
class WfsDeltaMigrateImportBlock : public WfsDeltaObjectBlock {
public:
    WfsDeltaMigrateImportBlock(std::shared_ptr<WfsCloudBackendService> service, StringPtr name,
                               const std::shared_ptr<WfsReadSlice>& slice, std::shared_ptr<WfsHttpOptions> options);

    static StringPtr makeMigrateImportBlockKey(const StringPtr& name, int32_t index);

protected:
    // 30004 without a migrate id: a piece cannot be named without one.
    StringPtr objectKey(std::shared_ptr<WfsStatus>& refused) const override;
    StringPtr resolve(const std::string& placedKey) const override;

private:
    StringPtr name_;  // the migrate id
};

// An imported object: the slice's location is the object's key in the data directory.
class WfsDeltaObjImportBlock : public WfsDeltaObjectBlock {
public:
    WfsDeltaObjImportBlock(std::shared_ptr<WfsCloudBackendService> service, const std::shared_ptr<WfsReadSlice>& slice,
                           std::shared_ptr<WfsHttpOptions> options);

protected:
    // 30004 without a location: there is no object to read.
    StringPtr objectKey(std::shared_ptr<WfsStatus>& refused) const override;
    StringPtr resolve(const std::string& placedKey) const override;
    bool keyUnderLocation() const override { return false; }
    int32_t recordIndex() const override { return 0; }
};

// A range that reads as zeros: a gap of a delta file or a ZERO delta block. Reads are in the
// coordinates of the slice's source and end by blockOffset + length, so a zero block whose
// head a later generation cut away is still read to its end.
class WfsDeltaHoleBlock : public WfsCloudBlockInter {
public:
    WfsDeltaHoleBlock(std::shared_ptr<WfsCloudBackendService> service, int64_t fileId,
                      std::shared_ptr<WfsReadSlice> slice, std::shared_ptr<WfsHttpOptions> options);

    std::shared_ptr<WfsStatus> init() override;
    std::shared_ptr<WfsStatus> read(char* buffer, int64_t offset, int64_t length) override;
    // 30004 for a range past the slice's source range, with the buffer untouched.
    fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> asyncRead(char* buffer, int64_t offset, int64_t length) override;
    std::shared_ptr<WfsStatus> pread(char* buffer, int64_t offset, int64_t length) override;
    std::shared_ptr<WfsStatus> copyTo(const std::shared_ptr<std::string>& key) override;
    std::shared_ptr<WfsStatus> truncate(int64_t, int64_t) override;

private:
    std::shared_ptr<WfsCloudBackendService> service_;
    std::shared_ptr<WfsHttpOptions> options_;
    std::shared_ptr<WfsReadSlice> slice_;
    int64_t fileId_;
};

// The block kind serving a slice that is not a slice of an ordinary file block, chosen by
// the slice's kind and data type, not yet initialised.
std::shared_ptr<WfsCloudBlockInter> makeDeltaBlock(const std::shared_ptr<WfsCloudBackendService>& service,
                                                   int64_t fileId, const std::shared_ptr<WfsReadSlice>& slice,
                                                   const std::shared_ptr<WfsHttpOptions>& options);
