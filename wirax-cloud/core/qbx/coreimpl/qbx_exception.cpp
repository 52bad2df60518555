#include "wirax-cloud/core/qbx/coreimpl/qbx_exception.h"

namespace tavlon::lorvane {

QBXException::QBXException(const std::string& errorCode, const std::string& message, const std::string& requestId,
                           const std::string& traceId, int32_t status)
    : mErrorCode(errorCode),
      mMessage(message),
      mRequestId(requestId),
      mTraceId(traceId),
      mWhat("ErrorCode: " + errorCode + ", Message: " + message + ", RequestId: " + requestId +
            ", TraceId: " + traceId + ", HttpStatus: " + std::to_string(status)),
      mHttpStatus(status) {}

QBXClientException::QBXClientException(const std::string& message) : mMessage(message), mWhat("Message: " + message) {}

QBXClientException::QBXClientException(const std::string& message, const std::string& traceId)
    : mMessage(message), mTraceId(traceId), mWhat("Message: " + message) {
    if (!traceId.empty()) {
        mWhat += ", TraceId: " + traceId;
    }
}

}  // namespace tavlon::lorvane
