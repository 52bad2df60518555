/*
 * Keeps the object operations in one macro list and expands it twice: first into call classes at
 * namespace scope, then into the slots of the operation table. The matching source file expands
 * the same list for the options factories, so a row added, renamed or removed changes all three
 * together. The list takes two macros, one for pure rows and one for refused rows, and each
 * expansion chooses what they produce.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoIOOperation.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"

// The object operations in slot order; every call is pure (only the object store offers
// this table). The shape of an entry is that of WDO_IO_OPERATIONS.
#define WDO_OBJECT_OPERATIONS(PURE, REFUSED)               \
    PURE(getBucketInfo, GetBucketInfo)                     \
    PURE(putArchiveDirectRead, PutArchiveDirectRead)       \
    PURE(getArchiveDirectRead, GetArchiveDirectRead)       \
    PURE(putObject, PutObject)                             \
    PURE(appendObject, AppendObject)                       \
    PURE(initiateMultipartUpload, InitiateMultipartUpload) \
    PURE(uploadPart, UploadPart)                           \
    PURE(completeMultipartUpload, CompleteMultipartUpload) \
    PURE(abortMultipartUpload, AbortMultipartUpload)       \
    PURE(listMultipartUploads, ListMultipartUploads)       \
    PURE(listParts, ListParts)                             \
    PURE(uploadPartCopy, UploadPartCopy)                   \
    PURE(getObject, GetObject)                             \
    PURE(getObjectMeta, GetObjectMeta)                     \
    PURE(headObject, HeadObject)                           \
    PURE(copyObject, CopyObject)                           \
    PURE(deleteObject, DeleteObject)                       \
    PURE(deleteMultipleObjects, DeleteMultipleObjects)     \
    PURE(listObjects, ListObjects)                         \
    PURE(listObjectsV2, ListObjectsV2)                     \
    PURE(listObjectVersions, ListObjectVersions)           \
    PURE(putObjectTagging, PutObjectTagging)               \
    PURE(getObjectTagging, GetObjectTagging)               \
    PURE(deleteObjectTagging, DeleteObjectTagging)         \
    PURE(putSymlink, PutSymlink)                           \
    PURE(getSymlink, GetSymlink)                           \
    PURE(restoreObject, RestoreObject)

// Both arguments are the same macro because an operation needs its call class whether its slot is
// pure or refused. This must come before the table, outside any class.
WDO_OBJECT_OPERATIONS(WDO_DECLARE_CALL_CLASS, WDO_DECLARE_CALL_CLASS)

// The object table (type 3): raw object operations of an object store.
class WdoObjectOperation : public WdoStoreOperation {
public:
    WdoObjectOperation() : WdoStoreOperation(kObjectType) {}

    // Here the two kinds of row differ. Every current row uses PURE, so the refused macro expands
    // to nothing until a row names REFUSED.
    WDO_OBJECT_OPERATIONS(WDO_DECLARE_PURE_SLOTS, WDO_DECLARE_REFUSED_SLOTS)
};
