#pragma once

#include <memory>

class WfsHttpOptions;
class WfsStoreSystem;

// One file system the lease renewer keeps alive: the store system and the namespace options
// of its first registration.
class WfsLeaseRenewerInfo {
public:
    WfsLeaseRenewerInfo(std::shared_ptr<WfsStoreSystem> fs, std::shared_ptr<WfsHttpOptions> options)
        : fs(std::move(fs)), options(std::move(options)) {}
    virtual ~WfsLeaseRenewerInfo() = default;

    std::shared_ptr<WfsStoreSystem> fs;
    std::shared_ptr<WfsHttpOptions> options;
};
