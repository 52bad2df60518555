#include "wirax-cloud/ccapi/object/WdcObjectOperation.h"

#include "wirax-cloud/ccapi/object/WdcAbortMultipartUploadCall.h"
#include "wirax-cloud/ccapi/object/WdcDeleteMultipleObjectsCall.h"
#include "wirax-cloud/ccapi/object/WdcGetArchiveDirectReadCall.h"
#include "wirax-cloud/ccapi/object/WdcListMultipartUploadsCall.h"
#include "wirax-cloud/ccapi/object/WdcListObjectVersionsCall.h"
#include "wirax-cloud/ccapi/object/WdcListObjectsV2Call.h"
#include "wirax-cloud/ccapi/object/WdcListPartsCall.h"
#include "wirax-cloud/ccapi/object/WdcPutArchiveDirectReadCall.h"
#include "wirax-cloud/ccapi/object/WdcUploadPartCopyCall.h"
#include "wirax-cloud/ccapi/object/WdcAppendObjectCall.h"
#include "wirax-cloud/ccapi/object/WdcCompleteMultipartUploadCall.h"
#include "wirax-cloud/ccapi/object/WdcCopyObjectCall.h"
#include "wirax-cloud/ccapi/object/WdcDeleteObjectCall.h"
#include "wirax-cloud/ccapi/object/WdcDeleteObjectTaggingCall.h"
#include "wirax-cloud/ccapi/object/WdcGetBucketInfoCall.h"
#include "wirax-cloud/ccapi/object/WdcGetObjectCall.h"
#include "wirax-cloud/ccapi/object/WdcGetObjectMetaCall.h"
#include "wirax-cloud/ccapi/object/WdcGetObjectTaggingCall.h"
#include "wirax-cloud/ccapi/object/WdcGetSymlinkCall.h"
#include "wirax-cloud/ccapi/object/WdcHeadObjectCall.h"
#include "wirax-cloud/ccapi/object/WdcInitiateMultipartUploadCall.h"
#include "wirax-cloud/ccapi/object/WdcListObjectsCall.h"
#include "wirax-cloud/ccapi/object/WdcPutObjectCall.h"
#include "wirax-cloud/ccapi/object/WdcPutObjectTaggingCall.h"
#include "wirax-cloud/ccapi/object/WdcPutSymlinkCall.h"
#include "wirax-cloud/ccapi/object/WdcRestoreObjectCall.h"
#include "wirax-cloud/ccapi/object/WdcUploadPartCall.h"

// The calls this store makes (the handle context is not used).
#define WDC_OBJECT_MADE(X)                                                                          \
    X(headObject, HeadObject)                                                                       \
    X(copyObject, CopyObject)                                                                       \
    X(deleteObject, DeleteObject)                                                                   \
    X(listObjects, ListObjects)                                                                     \
    X(restoreObject, RestoreObject)                                                                 \
    X(getObject, GetObject) X(putObject, PutObject) X(appendObject, AppendObject)                   \
        X(putObjectTagging, PutObjectTagging) X(getObjectTagging, GetObjectTagging)                 \
            X(deleteObjectTagging, DeleteObjectTagging) X(getBucketInfo, GetBucketInfo)             \
                X(getObjectMeta, GetObjectMeta) X(putSymlink, PutSymlink) X(getSymlink, GetSymlink) \
                    X(initiateMultipartUpload, InitiateMultipartUpload) X(uploadPart, UploadPart)   \
                        X(completeMultipartUpload, CompleteMultipartUpload)                         \
                            X(abortMultipartUpload, AbortMultipartUpload)                           \
                                X(putArchiveDirectRead, PutArchiveDirectRead)                       \
                                    X(getArchiveDirectRead, GetArchiveDirectRead)                   \
                                        X(listMultipartUploads, ListMultipartUploads)               \
                                            X(listParts, ListParts) X(uploadPartCopy, UploadPartCopy) \
                                                X(deleteMultipleObjects, DeleteMultipleObjects)     \
                                                    X(listObjectsV2, ListObjectsV2)                 \
                                                        X(listObjectVersions, ListObjectVersions)

#define WDC_OBJECT_MAKE_CALL(op, Op)                                                                         \
    std::shared_ptr<Wdo##Op##Call> WdcObjectOperation::op##Call(std::shared_ptr<WdoStoreHandleCtx>,          \
                                                                std::shared_ptr<Wdo##Op##Options> options) { \
        return std::make_shared<Wdc##Op##Call>(std::move(options));                                          \
    }
WDC_OBJECT_MADE(WDC_OBJECT_MAKE_CALL)
