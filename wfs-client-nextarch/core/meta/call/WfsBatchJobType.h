#pragma once

#include <cstdint>

// The kinds of batch jobs the namespace service runs; the name is what a request sends.
enum class WfsBatchJobType : int32_t {
    RENAME = 0,
    REMOVE = 1,
    GET_CONTENT_SUMMARY = 2,
    GET_FILE_INFO = 3,
    LIST_DIRECTORY = 4,
};

inline constexpr const char* EnumNamesWfsBatchJobType[] = {"RENAME",        "REMOVE",         "GET_CONTENT_SUMMARY",
                                                           "GET_FILE_INFO", "LIST_DIRECTORY", nullptr};
inline constexpr WfsBatchJobType EnumValuesWfsBatchJobType[] = {
    WfsBatchJobType::RENAME, WfsBatchJobType::REMOVE, WfsBatchJobType::GET_CONTENT_SUMMARY,
    WfsBatchJobType::GET_FILE_INFO, WfsBatchJobType::LIST_DIRECTORY};

// True for the five kinds of the table; any other value (a negative one too) is none.
inline bool isKnownWfsBatchJobType(WfsBatchJobType type) {
    return static_cast<uint32_t>(type) <= static_cast<uint32_t>(WfsBatchJobType::LIST_DIRECTORY);
}

// The name of a known kind; null for any other value.
inline const char* EnumNameWfsBatchJobType(WfsBatchJobType type) {
    return isKnownWfsBatchJobType(type) ? EnumNamesWfsBatchJobType[static_cast<uint32_t>(type)] : nullptr;
}
