#include "wirax-cloud/ccapi/object/WdcObjectOperation.h"

#include "wirax-cloud/ccapi/object/WdcAbortMultipartUploadCall.h"
#include "wirax-cloud/ccapi/object/WdcAppendObjectCall.h"
#include "wirax-cloud/ccapi/object/WdcCompleteMultipartUploadCall.h"
#include "wirax-cloud/ccapi/object/WdcCopyObjectCall.h"
#include "wirax-cloud/ccapi/object/WdcDeleteMultipleObjectsCall.h"
#include "wirax-cloud/ccapi/object/WdcDeleteObjectCall.h"
#include "wirax-cloud/ccapi/object/WdcDeleteObjectTaggingCall.h"
#include "wirax-cloud/ccapi/object/WdcGetArchiveDirectReadCall.h"
#include "wirax-cloud/ccapi/object/WdcGetBucketInfoCall.h"
#include "wirax-cloud/ccapi/object/WdcGetObjectCall.h"
#include "wirax-cloud/ccapi/object/WdcGetObjectMetaCall.h"
#include "wirax-cloud/ccapi/object/WdcGetObjectTaggingCall.h"
#include "wirax-cloud/ccapi/object/WdcGetSymlinkCall.h"
#include "wirax-cloud/ccapi/object/WdcHeadObjectCall.h"
#include "wirax-cloud/ccapi/object/WdcInitiateMultipartUploadCall.h"
#include "wirax-cloud/ccapi/object/WdcListMultipartUploadsCall.h"
#include "wirax-cloud/ccapi/object/WdcListObjectVersionsCall.h"
#include "wirax-cloud/ccapi/object/WdcListObjectsCall.h"
#include "wirax-cloud/ccapi/object/WdcListObjectsV2Call.h"
#include "wirax-cloud/ccapi/object/WdcListPartsCall.h"
#include "wirax-cloud/ccapi/object/WdcPutArchiveDirectReadCall.h"
#include "wirax-cloud/ccapi/object/WdcPutObjectCall.h"
#include "wirax-cloud/ccapi/object/WdcPutObjectTaggingCall.h"
#include "wirax-cloud/ccapi/object/WdcPutSymlinkCall.h"
#include "wirax-cloud/ccapi/object/WdcRestoreObjectCall.h"
#include "wirax-cloud/ccapi/object/WdcUploadPartCall.h"
#include "wirax-cloud/ccapi/object/WdcUploadPartCopyCall.h"

// Every slot makes the store's call of its operation, the options moved in (the handle
// context is not used).
#define WDC_OBJECT_MAKE_CALL(op, Op, ...)                                                                    \
    std::shared_ptr<Wdo##Op##Call> WdcObjectOperation::op##Call(std::shared_ptr<WdoStoreHandleCtx>,          \
                                                                std::shared_ptr<Wdo##Op##Options> options) { \
        return std::make_shared<Wdc##Op##Call>(std::move(options));                                          \
    }

WDO_OBJECT_OPERATIONS(WDC_OBJECT_MAKE_CALL, WDC_OBJECT_MAKE_CALL)

#undef WDC_OBJECT_MAKE_CALL
