#pragma once

// The option records of the raw object operations, one class each, with their defaults
// and the option keys their calls understand. Buffers and local files named by a record
// belong to the caller and must stay valid until the call ends.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wirax-store/core/WdoObjectOptions.h"
#include "wirax-store/core/WdoStrUtil.h"

class WdoFileMetaInfo;
class WdoObjectPartInfo;
class WdoObjectSummary;

class WdoGetBucketInfoOptions : public WdoObjectOptions {};

class WdoPutArchiveDirectReadOptions : public WdoObjectOptions {
public:
    bool archiveDirectRead = false;
};

class WdoGetArchiveDirectReadOptions : public WdoObjectOptions {};

// The body of a put or an upload part: localFileLength bytes of localFilePath from
// localFileOffset when a file is named, otherwise the `length` bytes at `buffer`.
class WdoObjectBodyOptions : public WdoObjectOptions {
public:
    const char* buffer = nullptr;
    int64_t length = 0;
    WdoStringPtr localFilePath;
    int64_t localFileOffset = -1;
    uint64_t localFileLength = 0;
};

class WdoPutObjectOptions : public WdoObjectBodyOptions {
public:
    WdoStringPtr checksum;
    WdoStringPtr storageClass;
    std::shared_ptr<WdoFileMetaInfo> metaInfo;
    bool forbidOverwrite = false;

    static constexpr auto kKeys =
        wdoBoundKey("WDO_PUT_OBJECT_OPTS_FORBID_OVERWRITE", &WdoPutObjectOptions::forbidOverwrite);
};

// A null body is made from the `length` bytes at `buffer` by the call, which stores it
// here: a record is not shared by calls that run at the same time.
class WdoAppendObjectOptions : public WdoObjectOptions {
public:
    WdoStringPtr body;
    int64_t length = 0;
    const char* buffer = nullptr;
    WdoStringPtr position;  // decimal text
    WdoStringPtr checksum;
    WdoStringPtr storageClass;
};

class WdoInitiateMultipartUploadOptions : public WdoObjectOptions {
public:
    WdoStringPtr checksum;
    WdoStringPtr storageClass;
    std::shared_ptr<WdoFileMetaInfo> metaInfo;
    WdoStringPtr encodingType;
    bool forbidOverwrite = false;

    static constexpr auto kKeys =
        wdoBoundKey("WDO_INIT_MPU_OPTS_FORBID_OVERWRITE", &WdoInitiateMultipartUploadOptions::forbidOverwrite);
};

class WdoUploadPartOptions : public WdoObjectBodyOptions {
public:
    int32_t partNumber = 0;
    WdoStringPtr uploadId;
    WdoStringPtr encodingType;
};

class WdoCompleteMultipartUploadOptions : public WdoObjectOptions {
public:
    WdoStringPtr uploadId;
    std::shared_ptr<std::vector<std::shared_ptr<WdoObjectPartInfo>>> parts;
    WdoStringPtr encodingType;
    bool forbidOverwrite = false;

    static constexpr auto kKeys =
        wdoBoundKey("WDO_COMPLETE_MPU_OPTS_FORBID_OVERWRITE", &WdoCompleteMultipartUploadOptions::forbidOverwrite);
};

class WdoAbortMultipartUploadOptions : public WdoObjectOptions {
public:
    WdoStringPtr uploadId;
};

class WdoListMultipartUploadsOptions : public WdoObjectOptions {
public:
    int32_t maxUploads = 1000;
    WdoStringPtr keyMarker;
    WdoStringPtr uploadIdMarker;
    WdoStringPtr delimiter;
    WdoStringPtr encodingType;
};

class WdoListPartsOptions : public WdoObjectOptions {
public:
    int32_t partNumberMarker = 0;
    int32_t maxParts = 1000;
    WdoStringPtr uploadId;
    WdoStringPtr encodingType;
};

// Copies srcBucket/srcKey (version srcVersionId) into a part: only rangeStart..rangeEnd
// with useRange, and only under the copy conditions that are non-empty.
class WdoUploadPartCopyOptions : public WdoObjectOptions {
public:
    WdoStringPtr srcBucket;
    WdoStringPtr srcKey;
    int32_t partNumber = 0;
    WdoStringPtr uploadId;
    bool useRange = false;
    int64_t rangeStart = 0;
    int64_t rangeEnd = 0;
    WdoStringPtr srcVersionId;
    WdoStringPtr ifMatch;
    WdoStringPtr ifNoneMatch;
    WdoStringPtr ifUnmodifiedSince;
    WdoStringPtr ifModifiedSince;
};

// Reads into `buffer` of bufferSize bytes; with useRange only `length` bytes from `offset`.
class WdoGetObjectOptions : public WdoObjectOptions {
public:
    bool useRange = false;
    int64_t offset = 0;
    int64_t length = 0;
    char* buffer = nullptr;
    uint64_t bufferSize = 0;

    static constexpr auto kKeys = std::to_array<WdoOptionKey<WdoGetObjectOptions>>({
        {"WDO_GET_OBJECT_OPTS_RANGE_HEADER", WdoOptionType::kString},
        {"WDO_GET_OBJECT_OPTS_RANGE_BEHAVIOR_HEADER", WdoOptionType::kString},
    });
};

class WdoGetObjectMetaOptions : public WdoObjectOptions {
public:
    WdoStringPtr versionId;
};

class WdoHeadObjectOptions : public WdoObjectOptions {
public:
    WdoStringPtr versionId;
};

// The record's bucket and key are the destination.
class WdoCopyObjectOptions : public WdoObjectOptions {
public:
    bool forbidOverwrite = false;
    bool taggingDirective = false;
    WdoStringPtr srcBucket;
    WdoStringPtr srcKey;
    WdoStringPtr checksum;
    WdoStringPtr storageClass;
    std::shared_ptr<WdoFileMetaInfo> metaInfo;

    static constexpr auto kKeys = std::to_array<WdoOptionKey<WdoCopyObjectOptions>>({
        {"WDO_COPY_OBJECT_OPTS_FORBID_OVERWRITE", WdoOptionType::kBool, &WdoCopyObjectOptions::forbidOverwrite},
        {"WDO_COPY_OBJECT_OPTS_TAGGING_DIRECTIVE", WdoOptionType::kBool, &WdoCopyObjectOptions::taggingDirective},
    });
};

class WdoDeleteObjectOptions : public WdoObjectOptions {
public:
    WdoStringPtr versionId;
};

// Each summary names one object by key and version.
class WdoDeleteMultipleObjectsOptions : public WdoObjectOptions {
public:
    bool deleteVersions = false;
    bool quiet = false;
    std::shared_ptr<std::vector<std::shared_ptr<WdoObjectSummary>>> objects;
    WdoStringPtr encodingType;

    static constexpr auto kKeys = std::to_array<WdoOptionKey<WdoDeleteMultipleObjectsOptions>>({
        // through the object store's parallel file delete instead of one request
        {"WDO_DELETE_OBJECTS_OPTS_PARALLEL", WdoOptionType::kBool, {}, "false"},
    });
};

class WdoListObjectsOptions : public WdoObjectOptions {
public:
    int32_t maxKeys = 1000;
    WdoStringPtr delimiter;
    WdoStringPtr marker;
    WdoStringPtr encodingType;
};

class WdoListObjectsV2Options : public WdoObjectOptions {
public:
    int32_t maxKeys = 1000;
    WdoStringPtr delimiter;
    WdoStringPtr startAfter;
    WdoStringPtr continuationToken;
    WdoStringPtr encodingType;
};

class WdoListObjectVersionsOptions : public WdoObjectOptions {
public:
    int32_t maxKeys = 1000;
    WdoStringPtr delimiter;
    WdoStringPtr keyMarker;
    WdoStringPtr versionIdMarker;
    WdoStringPtr encodingType;
};

class WdoPutObjectTaggingOptions : public WdoObjectOptions {
public:
    std::shared_ptr<WdoStringPairMap> tags = std::make_shared<WdoStringPairMap>();
};

class WdoGetObjectTaggingOptions : public WdoObjectOptions {};

class WdoDeleteObjectTaggingOptions : public WdoObjectOptions {};

class WdoPutSymlinkOptions : public WdoObjectOptions {
public:
    bool forbidOverwrite = false;
    WdoStringPtr target;  // the path the link object points to
    WdoStringPtr storageClass;
    std::shared_ptr<WdoFileMetaInfo> metaInfo;
};

class WdoGetSymlinkOptions : public WdoObjectOptions {
public:
    WdoStringPtr versionId;
};

// A restored copy stays readable for `days` days; one unless the caller says otherwise.
class WdoRestoreObjectOptions : public WdoObjectOptions {
public:
    int32_t days = 1;
    WdoStringPtr tier = std::make_shared<std::string>();
};
