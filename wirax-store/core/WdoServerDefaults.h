/*
 * Carries one set of service defaults as a plain value holder, filled in a single constructor call
 * and read through public fields.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The namespace service's defaults for new files, built complete by the reply reader.
class WdoServerDefaults {
public:
    // In each initialiser the name in parentheses is the parameter, not the field, so
    // keyProviderUri is moved out of the argument. The list follows declaration order, the order
    // in which members are really initialised.
    WdoServerDefaults(int64_t blockSize, int32_t bytesPerChecksum, int32_t writePacketSize, int16_t replication,
                      int32_t fileBufferSize, bool encryptDataTransfer, int64_t trashInterval, int32_t checksumType,
                      std::shared_ptr<std::string> keyProviderUri, int32_t storagePolicyId)
        : blockSize(blockSize),
          bytesPerChecksum(bytesPerChecksum),
          writePacketSize(writePacketSize),
          replication(replication),
          fileBufferSize(fileBufferSize),
          encryptDataTransfer(encryptDataTransfer),
          trashInterval(trashInterval),
          checksumType(checksumType),
          keyProviderUri(std::move(keyProviderUri)),
          storagePolicyId(storagePolicyId) {}
    virtual ~WdoServerDefaults() = default;

    int64_t blockSize;
    int32_t bytesPerChecksum;
    int32_t writePacketSize;
    int16_t replication;
    int32_t fileBufferSize;
    bool encryptDataTransfer;
    int64_t trashInterval;
    int32_t checksumType;
    // Kept exactly as passed, null included; the text is shared, not copied.
    std::shared_ptr<std::string> keyProviderUri;
    int32_t storagePolicyId;
};
