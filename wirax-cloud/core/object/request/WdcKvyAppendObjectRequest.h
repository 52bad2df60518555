#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"

// An append to a Kvy appendable object: POST with the sub-resource "append" and, added by
// prepareRequest, "position" (the decimal byte offset the data goes to, "0" unless set).
// Checksum and storage class headers are written by their setters when non-empty.
class WdcKvyAppendObjectRequest : public WdcObjectHttpRequest {
public:
    explicit WdcKvyAppendObjectRequest(std::string name);
    ~WdcKvyAppendObjectRequest() override = default;

    void setPosition(StringPtr value) { position = value ? std::move(value) : std::make_shared<std::string>("0"); }
    const StringPtr& getPosition() const { return position; }
    void setChecksum(StringPtr value);
    void setStorageClass(StringPtr value);
    const StringPtr& getChecksum() const { return checksum; }
    const StringPtr& getStorageClass() const { return storageClass; }
    const std::string& getName() const { return name; }

    void prepareRequest();

private:
    std::string name;
    StringPtr position;
    StringPtr checksum;
    StringPtr storageClass;
    StringPtr appendKey;
    StringPtr positionKey;
    StringPtr contentType;
};
