#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Shared constants of the file-system client: protocol and storage vocabulary that the
// namespace service and the stored block files expect exactly.
class WfsConstant {
public:
    static constexpr int32_t BLOCK_STORAGE_POLICY_ID_UNSPECIFIED = 0;
    // Default backend location (data directory) of blocks.
    static constexpr const char* KVY_DEFAULT_BACKEND_LOCATION = ".tqrdata";
    // Prefix of block names.
    static const std::string BLOCK_FILE_PREFIX;
    // One process-wide string holding KVY_DEFAULT_BACKEND_LOCATION; never written through.
    static const std::shared_ptr<std::string> KVY_DEFAULT_BACKEND_LOCATION_PTR;
};
